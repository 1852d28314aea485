// A test helper of the Windows build, never packaged: starts a program with
// words that no Unix shell can hand a Windows program under Wine, whose own
// conversion of a word makes every character whole. Each '|' of a word (no
// Windows name holds one) becomes a lone surrogate, U+D800. Ends with the
// program's exit status.
//   start-with-lone-surrogates PROGRAM WORD...
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 120;
    static wchar_t command[32768];
    std::size_t at = 0;
    for (int i = 1; i < argc; ++i) {
        // Each word quoted whole; the tests' words hold no quote.
        if (at + std::wcslen(argv[i]) + 4 >= sizeof command / sizeof command[0]) return 121;
        if (i > 1) command[at++] = L' ';
        command[at++] = L'"';
        for (const wchar_t* c = argv[i]; *c != L'\0'; ++c) command[at++] = *c == L'|' ? wchar_t{0xD800} : *c;
        command[at++] = L'"';
    }
    command[at] = L'\0';
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process)) return 122;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}
