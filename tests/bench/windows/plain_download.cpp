// The least a program can do to fetch an address into a file with WinInet:
// the host's calls, flags and block size, nothing around them.
//   plain_download URL FILE   prints the milliseconds the transfer took.
#include <windows.h>
#include <wininet.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  LARGE_INTEGER freq, t0, t1;
  QueryPerformanceFrequency(&freq);
  QueryPerformanceCounter(&t0);
  HINTERNET root = InternetOpenA("Agent", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!root) return 1;
  HINTERNET url = InternetOpenUrlA(root, argv[1], nullptr, 0,
                                   INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION, 0);
  if (!url) return 1;
  HANDLE file = CreateFileA(argv[2], GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  static char block[32768];
  DWORD got = 0, written = 0;
  unsigned long long total = 0;
  while (InternetReadFile(url, block, sizeof block, &got) && got > 0) {
    WriteFile(file, block, got, &written, nullptr);
    total += got;
  }
  CloseHandle(file);
  InternetCloseHandle(url);
  InternetCloseHandle(root);
  QueryPerformanceCounter(&t1);
  std::printf("%.1f ms %llu bytes\n", 1000.0 * static_cast<double>(t1.QuadPart - t0.QuadPart) / freq.QuadPart, total);
  return 0;
}
