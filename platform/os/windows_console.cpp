// Windows: the console, or the lack of one. A program of the window subsystem
// (tessarine.exe, which a double-click starts without a console) shows a line
// that ends it in a message box when it has nowhere to write it; its twin of
// the console subsystem (tessarine.com, which a prompt and PowerShell wait
// for) runs it on the prompt's console and hands back its status.
#define NOMINMAX
#include <windows.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/system.h"

namespace platform::os {
namespace {

std::wstring WideText(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// Whether stderr reaches anything: a console, a file, a pipe, the null
// device. A program started from Explorer or a shortcut has no standard
// handles, and none to attach to.
bool StderrGoesSomewhere() {
  const int fd = _fileno(stderr);
  if (fd < 0) return false;
  const intptr_t handle = _get_osfhandle(fd);
  return handle != -1 && handle != -2 && handle != 0;
}

// The reason of the last Windows error, in the system's words.
std::string WindowsReason(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD size =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring reason = size > 0 ? std::wstring(text, size) : L"error " + std::to_wstring(error);
  LocalFree(text);
  while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L'.'))
    reason.pop_back();
  return Utf8(std::filesystem::path(reason));
}

// The command line after the program's own name, as typed: the name is
// read as the C run-time reads it (up to the closing quote when it starts
// with one, else to the first blank, no escapes), the rest is passed on
// byte for byte, so that the program beside reads the same arguments.
const wchar_t* AfterProgramName(const wchar_t* line) {
  bool quoted = false;
  for (; *line != L'\0' && (quoted || (*line != L' ' && *line != L'\t')); ++line)
    if (*line == L'"') quoted = !quoted;
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

HANDLE running = nullptr;  // the program beside, once started

// The console's events reach both programs: the one beside stops its show
// on Ctrl+C or Ctrl+Break as it does alone, and this one waits for its end
// and its status. A closed console, a logoff or a shutdown end this one when
// the handler returns: it waits first for the program beside to end (Windows
// allows about five seconds) and leaves with its status.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  DWORD code = 0;
  if (running != nullptr && WaitForSingleObject(running, 4500) == WAIT_OBJECT_0 && GetExitCodeProcess(running, &code))
    ExitProcess(code);
  return FALSE;
}

}  // namespace

void ShowWhereNoConsole(const std::string& line) {
  if (StderrGoesSomewhere()) return;
  const std::string record = Environment("TESSARINE_MESSAGE_BOX_FILE");
  if (!record.empty()) {
    if (std::FILE* file = OpenStream(record, "ab")) {
      std::fprintf(file, "%s\n", line.c_str());
      std::fclose(file);
    }
    return;
  }
  MessageBoxW(nullptr, WideText(line).c_str(), L"tessarine", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

bool RunBesideAndWait(const std::string& program, int& status, std::string& error) {
  const std::filesystem::path own = PathOf(OwnExecutable());
  const std::filesystem::path beside = own.parent_path() / PathOf(program);
  const std::wstring file = beside.wstring();
  std::wstring commandLine = L"\"" + file + L"\"";
  const wchar_t* rest = AfterProgramName(GetCommandLineW());
  if (*rest != L'\0') commandLine += L" " + std::wstring(rest);

  // This process's standard handles, and nothing else, go to the program
  // beside: the console's, or the files and pipes they were sent to.
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  HANDLE* slots[] = {&startup.StartupInfo.hStdInput, &startup.StartupInfo.hStdOutput, &startup.StartupInfo.hStdError};
  const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  std::vector<HANDLE> handles;
  for (int i = 0; i < 3; ++i) {
    const HANDLE standard = GetStdHandle(which[i]);
    HANDLE copy = nullptr;
    if (standard != nullptr && standard != INVALID_HANDLE_VALUE &&
        DuplicateHandle(GetCurrentProcess(), standard, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
      handles.push_back(copy);
    *slots[i] = copy;
  }
  std::vector<char> list;
  if (!handles.empty()) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    list.resize(size);
    startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.data());
    if (!InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size) ||
        !UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                   handles.size() * sizeof(HANDLE), nullptr, nullptr))
      startup.lpAttributeList = nullptr;
  }
  if (startup.lpAttributeList == nullptr) startup.StartupInfo.cb = sizeof startup.StartupInfo;

  // Its own events first: the program beside may take a while to end.
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  // Ended with this one: a job that kills what it holds once its last
  // handle (this process's) is gone, so that a headless run never outlives
  // a twin that was ended.
  const HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job != nullptr) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }
  PROCESS_INFORMATION started{};
  // Suspended until it is in the job. The same process group: the
  // console's Ctrl+C reaches it (a group of its own would ignore it).
  const BOOL made =
      CreateProcessW(file.c_str(), commandLine.data(), nullptr, nullptr, !handles.empty(),
                     CREATE_SUSPENDED | (startup.lpAttributeList != nullptr ? EXTENDED_STARTUPINFO_PRESENT : 0),
                     nullptr, nullptr, &startup.StartupInfo, &started);
  const DWORD failure = GetLastError();
  if (startup.lpAttributeList != nullptr) DeleteProcThreadAttributeList(startup.lpAttributeList);
  for (HANDLE handle : handles) CloseHandle(handle);
  if (!made) {
    if (job != nullptr) CloseHandle(job);
    error = "cannot start " + Utf8(beside) + ": " + WindowsReason(failure);
    return false;
  }
  if (job != nullptr) AssignProcessToJobObject(job, started.hProcess);
  running = started.hProcess;
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD code = 0;
  if (!GetExitCodeProcess(started.hProcess, &code)) {
    error = "lost " + Utf8(beside) + ": " + WindowsReason(GetLastError());
    return false;
  }
  status = static_cast<int>(code);
  return true;
}

}  // namespace platform::os
