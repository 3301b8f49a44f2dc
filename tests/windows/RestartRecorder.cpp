// A stand-in for the tool in the Windows restart test, in two roles chosen by
// the environment:
// - VARNELO_TEST_RELAUNCH set: the running tool. It opens a handle that
//   children may inherit, names it in the environment, and restarts itself
//   through the tool's own Win32 path; exits 0 if that started a process.
// - otherwise, VARNELO_TEST_CHILD_RECORD set: the new instance. It writes
//   what it was started with into that file: its command line, its
//   arguments, its executable and whether the handle was inherited.
#ifndef NOMINMAX
    #define NOMINMAX
#endif
#include <windows.h>

#include "ProcessRelauncher.h"

#include <cstdio>
#include <shellapi.h>
#include <string>

namespace
{
std::wstring variable (const wchar_t* name)
{
    wchar_t value[1024] {};
    const auto length = GetEnvironmentVariableW (name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring (value, length) : std::wstring();
}

int relaunch()
{
    SetEnvironmentVariableW (L"VARNELO_TEST_RELAUNCH", nullptr);

    SECURITY_ATTRIBUTES inheritable { sizeof (inheritable), nullptr, TRUE };
    const auto handle = CreateEventW (&inheritable, TRUE, FALSE, nullptr);

    if (handle == nullptr)
        return 2;

    SetEnvironmentVariableW (L"VARNELO_TEST_INHERITABLE_HANDLE", std::to_wstring ((unsigned long long) (UINT_PTR) handle).c_str());
    return ProcessRelauncher::startNewInstance() ? 0 : 1;
}

// One "key: value" line a fact, written as UTF-8, the file completed last by
// an "end" line so that a reader never takes half a record.
int record (const std::wstring& path)
{
    std::wstring text = L"command line: " + std::wstring (GetCommandLineW()) + L"\n";

    int count = 0;

    if (auto** arguments = CommandLineToArgvW (GetCommandLineW(), &count))
    {
        for (int i = 0; i < count; ++i)
            text += L"argument: " + std::wstring (arguments[i]) + L"\n";

        LocalFree (arguments);
    }

    wchar_t executable[MAX_PATH] {};
    GetModuleFileNameW (nullptr, executable, MAX_PATH);
    text += L"executable: " + std::wstring (executable) + L"\n";

    const auto handleText = variable (L"VARNELO_TEST_INHERITABLE_HANDLE");
    DWORD flags = 0;
    const auto handle = (HANDLE) (UINT_PTR) std::stoull (handleText.empty() ? L"0" : handleText);
    text += L"inheritable handle named: " + std::wstring (handleText.empty() ? L"no" : L"yes") + L"\n";
    text += L"inheritable handle open here: " + std::wstring (handle != nullptr && GetHandleInformation (handle, &flags) ? L"yes" : L"no") + L"\n";
    text += L"end\n";

    const auto size = WideCharToMultiByte (CP_UTF8, 0, text.c_str(), (int) text.size(), nullptr, 0, nullptr, nullptr);
    std::string utf8 ((size_t) size, '\0');
    WideCharToMultiByte (CP_UTF8, 0, text.c_str(), (int) text.size(), utf8.data(), size, nullptr, nullptr);

    auto* file = _wfopen (path.c_str(), L"wb");

    if (file == nullptr)
        return 3;

    fwrite (utf8.data(), 1, utf8.size(), file);
    fclose (file);
    return 0;
}
} // namespace

int main()
{
    if (! variable (L"VARNELO_TEST_RELAUNCH").empty())
        return relaunch();

    const auto path = variable (L"VARNELO_TEST_CHILD_RECORD");
    return path.empty() ? 4 : record (path);
}
