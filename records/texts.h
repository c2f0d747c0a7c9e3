// SPDX-License-Identifier: MIT
#pragma once
// The record program's texts, each once. A text with a number, a file's name or a reason in
// it is made where it is shown (records/records.cpp); every other is here.

namespace records::texts {

// The banner every way out of the program shows.
inline constexpr const char* kBannerLines[3] = {"Talvorine Add Version 2.0", "Adds and edits the verses of the quiz",
                                                "Free to use and share"};

// The menu, and its notice when E finds no record.
inline constexpr const char* kWelcome = "Welcome to TALVORINE ADD";
inline constexpr const char* kOptions = "Options for TALVORINE ADD";
inline constexpr const char* kMenuEdit = "E. dit a question";
inline constexpr const char* kMenuAdd = "A. dd a question";
inline constexpr const char* kMenuQuit = "Q. to quit";
inline constexpr const char* kMenuChoice = "Choice: ";
inline constexpr const char* kNoRecordsYet = "No records yet: A adds the first one";

// The record browser: its window's title, its two lines of keys, its prompts and its notes.
inline constexpr const char* kBrowserTitle = "  View Talvorine  ";
inline constexpr const char* kBrowserKeys[2] = {"(G)o to,(F)ind,(D)elete,Home,End",
                                                "(P)reviouse,(N)ext,(E)dit,(Q)uit: "};
inline constexpr const char* kGoToPrompt = "Go to record #: ";
inline constexpr const char* kFindPrompt = "Find: ";
inline constexpr const char* kWentRound = "Went round past the end of the file to record 0";
inline constexpr const char* kDeletePrompt = "Delete this record? (Y/N) ";
inline constexpr const char* kDeleted = "Record deleted";
inline constexpr const char* kNotDeleted = "Not deleted: another session changed the file meanwhile";

// The entry screen: its window's title, its heading for a new record, its hints, the
// answer's label and the save's question; then the question whether to go back.
inline constexpr const char* kEntryTitle = "  TALVORINE ADD  ";
inline constexpr const char* kNewRecord = "NEW RECORD ";
inline constexpr const char* kEscapeToFinish = "  {ESC} to finish";
inline constexpr const char* kEnterText = "Enter text: ";
inline constexpr const char* kEnterToAccept = "                Enter to accept";
inline constexpr const char* kEnterAnswer = "Enter verse : ";
inline constexpr const char* kSavePrompt = "Save data? (Y/N) : ";
inline constexpr const char* kBackPrompt = "Back to the Main Menu.... (Y/N)? ";

}  // namespace records::texts
