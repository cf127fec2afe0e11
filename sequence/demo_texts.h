// The fixed texts of the show.
#pragma once
#include <string_view>

inline constexpr std::string_view kIntroLine = "Tessarine by Quillon Of rqm quillon@rqm.example.org";
inline constexpr std::string_view kMusicLine = "Music by olvek";

// Line 1 and 11 of the end screen are 56 dark-shade blocks; the rest is text.
inline constexpr int kShadeBlocks = 56;
inline constexpr char kDarkShade = '\xB2';
inline constexpr std::string_view kEndScreenText[] = {
    "tessarine coded by quillon/rqm ",
    "music by olvek",
    "greets:",
    "zorbek-fliminy-mauvelo-trapsik-kwendel-oxbarra-plimsy-durnak",
    "groups:OXWERK TRILLIANDE MOSKOBOLD VANTRUM",
    "PLENKO ZUIDERSTRAAL JAAAH IK WEET ER NIET MEER!!! (SNIFFF...)",
    "i have installed a virus on your computer name:Windows",
    "press enter to confirm",
    "hahahahahahahahahahahahaha",
};
