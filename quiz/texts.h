// SPDX-License-Identifier: MIT
#pragma once
// The quiz's texts, the screen's and the plain lines', each once. A text with a number or a
// verse in it is made by its function (quiz/quiz.h, quiz/practice.h); every other is here.
// Where the two faces write a text differently on purpose, it says so.

namespace quiz {

// The banner's three lines, shown on every way out of the quiz.
inline constexpr const char* kBannerLines[3] = {"Talvorine Quiz Version 2.1", "A verse quiz for the 80 x 25 screen",
                                                "Free to use and share"};

// The praise and the consolation, one of three drawn with Random::rand() % 3. The screen
// writes them as they are; the plain lines without the praise's trailing blanks.
inline constexpr const char* right_ans[3] = {"GOOD ANSWER", "KEEP IT UP ", "WAY TO GO  "};
inline constexpr const char* wrong_ans[3] = {"Sorry, try again...", "Wrong answer", "Try harder"};

// Both faces: the heading, the pause before the answers, the quit hint, the prompt for a
// letter, what comes before the right answer to a wrong one and before the right spelling
// of a near miss, the statistics' heading, and the grade's three messages.
inline constexpr const char* kQuizHeading = "TEST YOUR KNOWLEDGE OF THE TALVORINES";
inline constexpr const char* kPause = "Try to guess by yourself, and then strike a key...";
inline constexpr const char* kQuitHint = "(Q to quit)";
// The screen writes two blanks after it, the letter typed echoed after them; the plain lines
// one, before the line the user types.
inline constexpr const char* kChoicePrompt = "Make your choice:";
inline constexpr const char* kCorrectAnswer = "Correct answer: ";
inline constexpr const char* kNearMiss = "Near miss, spelled: ";
inline constexpr const char* kStatisticsHeading = "STATISTICS";
inline constexpr const char* kGreatGrade = "Great Job you know the talvorines very well.";  // above 90 %
inline constexpr const char* kModerateGrade = "You have a moderate understanding of the talvorines.";
inline constexpr const char* kWeakGrade = "You need some work on the talvorines.";  // below 50 %
// The question over the choices in the modes whose choices are lines.
inline constexpr const char* kLinesHeading = "Which line comes next?";
inline constexpr const char* kReverseHeading = "Which verse is it?";

// The review of the missed questions: its heading, its one line when none was missed, and
// what comes before the answer given and before the right one.
inline constexpr const char* kReviewHeading = "REVIEW OF THE QUESTIONS YOU MISSED";
inline constexpr const char* kNothingMissed = "No question was missed: there is nothing to review.";
inline constexpr const char* kYourAnswer = "Your answer:  ";
inline constexpr const char* kRightAnswer = "Right answer: ";

// The recital: the pause before typing with the whole verse shown, the title of the window
// it is typed in and of the window that shows it judged, the keys while typing, the
// legend's three marks, and the weak words in the review.
inline constexpr const char* kReadFirst = "Read the verse, then strike a key to recite it...";
inline constexpr const char* kRecitalTitle = "  Recite the verse  ";
inline constexpr const char* kRecitedTitle = "  Your recital  ";
inline constexpr const char* kRecitalKeys = "Esc or F2: done     F1: the editor's keys";
inline constexpr const char* kMarkNames[3] = {"right", "wrong", "missing"};
inline constexpr const char* kWeakWords = "Words to work on: ";

// The screen's own: the verse window's title; the answer line's ruler, its label (with a
// blank before the colon, where the plain lines' kTypedPrompt has none: each as its face has
// always written it) and its two hints; the review's keys; the progress screen's heading.
inline constexpr const char* kVerseWindowTitle = "  View Talvorine  ";
inline constexpr const char* kAnswerRuler = "             |--------------------|";
inline constexpr const char* kAnswerLabel = "Your answer : ";
inline constexpr const char* kAcceptHint = "Enter to accept";
inline constexpr const char* kEscapeHint = "  (Esc to quit)";
inline constexpr const char* kReviewKeys = "Space or PgDn: next   Backspace or PgUp: back";
inline constexpr const char* kReviewEndHint = "  (Esc or Q to end)";
inline constexpr const char* kGeneratingHeading = "      GENERATING TEST  ";

// The plain lines' own: the reminder after a line that is no letter, the prompt for a typed
// answer (see kAnswerLabel), and the recital's prompt and the heading over its marks.
inline constexpr const char* kLetterReminder = "Please type A, B, C or D, or Q to quit.";
inline constexpr const char* kTypedPrompt = "Your answer: ";
inline constexpr const char* kRecitalPrompt = "Your recital (an empty line ends it): ";
inline constexpr const char* kRecitalHeading = "Your recital:";

}  // namespace quiz
