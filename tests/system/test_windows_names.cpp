// Windows' rule for a name to make, which the Windows build applies to the
// capture folder, the video and the settings file: the names of devices
// and the characters Windows does not allow, wherever they stand in the path.
#include <gtest/gtest.h>

#include <string>

#include "platform/os/system.h"

namespace {

using platform::os::WindowsNameProblem;

TEST(WindowsNames, DevicesAndForbiddenCharactersAreRefusedInAnyPart) {
  const struct {
    const char* path;
    const char* problem;  // empty: a name Windows takes
  } cases[] = {
      {"CON", "\"CON\" is reserved on Windows for the device CON"},
      {"nul", "\"nul\" is reserved on Windows for the device NUL"},
      {"aux.mp4", "\"aux.mp4\" is reserved on Windows for the device AUX"},
      {"Prn.tar.gz", "\"Prn.tar.gz\" is reserved on Windows for the device PRN"},
      {"com1", "\"com1\" is reserved on Windows for the device COM1"},
      {"LPT9.mkv", "\"LPT9.mkv\" is reserved on Windows for the device LPT9"},
      {"com\xC2\xB9.mp4", "\"com\xC2\xB9.mp4\" is reserved on Windows for the device COM\xC2\xB9"},
      {"lpt\xC2\xB3", "\"lpt\xC2\xB3\" is reserved on Windows for the device LPT\xC2\xB3"},
      {"conout$.webm", "\"conout$.webm\" is reserved on Windows for the device CONOUT$"},
      {"CONIN$", "\"CONIN$\" is reserved on Windows for the device CONIN$"},
      // Windows drops trailing dots and spaces before it looks.
      {"aux.", "\"aux.\" is reserved on Windows for the device AUX"},
      {"con .txt", "\"con .txt\" is reserved on Windows for the device CON"},
      {"videos/CON/show.mkv", "\"CON\" is reserved on Windows for the device CON"},
      {"C:\\Users\\me\\nul\\capture", "\"nul\" is reserved on Windows for the device NUL"},
      {"a<b", "\"a<b\" holds \"<\", which Windows does not allow in a name"},
      {"show>.mkv", "\"show>.mkv\" holds \">\", which Windows does not allow in a name"},
      {"show:1.mkv", "\"show:1.mkv\" holds \":\", which Windows does not allow in a name"},
      {"say \"hi\".mkv", "\"say \"hi\".mkv\" holds \"\"\", which Windows does not allow in a name"},
      {"a|b/c", "\"a|b\" holds \"|\", which Windows does not allow in a name"},
      {"what?", "\"what?\" holds \"?\", which Windows does not allow in a name"},
      {"dir/*.mkv", "\"*.mkv\" holds \"*\", which Windows does not allow in a name"},
      {"tab\there", "\"tab\there\" holds a control character, which Windows does not allow in a name"},
      // Names that only begin like a device's, a drive, the long-path prefix.
      {"console.mkv", ""},
      {"COM0", ""},
      {"COM10", ""},
      {"LPT", ""},
      {"COM\xC2\xB4", ""},
      {"CONOUT", ""},
      {"auxiliary/nullify", ""},
      {"C:\\capture", ""},
      {"c:relative", ""},
      {"\\\\?\\C:\\very\\long", ""},
      {"\\\\server\\share\\show.mkv", ""},
      {"../up/./here/", ""},
      {"dossier ÿ démo/vidéo.mkv", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WindowsNameProblem(c.path), c.problem) << c.path;
}

}  // namespace
