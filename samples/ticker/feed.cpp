#include "feed.h"

#include <windows.h>
#include <shlwapi.h>
#include <xmllite.h>

#include <algorithm>
#include <cwctype>

#include "com.h"

namespace sample {
namespace {

constexpr wchar_t kAtomNamespace[] = L"http://www.w3.org/2005/Atom";
constexpr size_t kMaxItems = 100;
// Bounds on what one feed may cost us: a feed is outside input, and a reader
// that stalls on a cut-off document must not hold the host's thread.
constexpr ULONGLONG kMaxFeedBytes = 4 * 1024 * 1024;
constexpr size_t kMaxNodes = 200000;
constexpr size_t kMaxFieldChars = 2000;

using CreateXmlReaderFn = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

// XmlLite is part of every Windows since XP SP3; it is looked up at run time
// since the cross toolchain ships no import library for it.
CreateXmlReaderFn XmlReaderFactory() {
  static CreateXmlReaderFn fn = [] {
    HMODULE xmllite = LoadLibraryW(L"xmllite.dll");
    return xmllite ? reinterpret_cast<CreateXmlReaderFn>(
                         reinterpret_cast<void*>(GetProcAddress(xmllite, "CreateXmlReader")))
                   : nullptr;
  }();
  return fn;
}

// Runs of white space become one blank, none at either end.
std::wstring Tidy(const std::wstring& text) {
  std::wstring out;
  bool blank = false;
  for (wchar_t c : text) {
    if (std::iswspace(c)) {
      blank = !out.empty();
    } else {
      if (blank) out += L' ';
      out += c;
      blank = false;
    }
  }
  return out;
}

std::wstring Attribute(IXmlReader* reader, const wchar_t* name) {
  const wchar_t* value = nullptr;
  std::wstring out;
  if (reader->MoveToAttributeByName(name, nullptr) == S_OK && SUCCEEDED(reader->GetValue(&value, nullptr)) && value)
    out = value;
  reader->MoveToElement();
  return out;
}

}  // namespace

bool IsWebAddress(const std::wstring& address) {
  return (_wcsnicmp(address.c_str(), L"http://", 7) == 0 && address.size() > 7) ||
         (_wcsnicmp(address.c_str(), L"https://", 8) == 0 && address.size() > 8);
}

bool ReadFeed(const std::wstring& path, std::vector<FeedItem>& items) {
  items.clear();
  WIN32_FILE_ATTRIBUTE_DATA attributes;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes) ||
      ((static_cast<ULONGLONG>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow) > kMaxFeedBytes)
    return false;
  CreateXmlReaderFn create = XmlReaderFactory();
  Com<IStream> stream;
  Com<IXmlReader> reader;
  if (!create || FAILED(SHCreateStreamOnFileW(path.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, &stream)) ||
      FAILED(create(__uuidof(IXmlReader), reinterpret_cast<void**>(&reader), nullptr)) ||
      FAILED(reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit)) ||
      FAILED(reader->SetInput(stream.get())))
    return false;

  enum class Kind { Unknown, Rss, Atom } kind = Kind::Unknown;
  bool inItem = false;
  UINT itemDepth = 0, fieldDepth = 0;
  std::wstring* field = nullptr;
  FeedItem item;
  auto finishItem = [&] {
    item.title = Tidy(item.title);
    item.link = Tidy(item.link);
    if (!IsWebAddress(item.link)) item.link.clear();
    if (!item.title.empty() && items.size() < kMaxItems) items.push_back(item);
    inItem = false;
  };

  XmlNodeType type;
  HRESULT hr;
  UINT open = 0;  // elements open around the current node
  size_t nodes = 0;
  while ((hr = reader->Read(&type)) == S_OK) {
    if (type == XmlNodeType_None || ++nodes > kMaxNodes) return false;
    UINT depth = open;
    if (type == XmlNodeType_Element) {
      const wchar_t* local = L"";
      const wchar_t* ns = L"";
      reader->GetLocalName(&local, nullptr);
      reader->GetNamespaceUri(&ns, nullptr);
      bool empty = reader->IsEmptyElement();
      if (!empty) ++open;
      bool atom = std::wcscmp(ns, kAtomNamespace) == 0;
      if (kind == Kind::Unknown) {
        if (std::wcscmp(local, L"rss") == 0) {
          kind = Kind::Rss;
        } else if (std::wcscmp(local, L"feed") == 0 && atom) {
          kind = Kind::Atom;
        } else {
          return false;  // an error page, or some other XML
        }
      } else if (!inItem) {
        if ((kind == Kind::Rss && std::wcscmp(local, L"item") == 0) ||
            (kind == Kind::Atom && atom && std::wcscmp(local, L"entry") == 0)) {
          inItem = true;
          itemDepth = depth;
          item = FeedItem();
          if (empty) finishItem();
        }
      } else if (depth == itemDepth + 1 && !field) {
        if (std::wcscmp(local, L"title") == 0) {
          field = &item.title;
        } else if (kind == Kind::Rss && std::wcscmp(local, L"link") == 0) {
          field = &item.link;
        } else if (kind == Kind::Atom && atom && std::wcscmp(local, L"link") == 0 && item.link.empty()) {
          std::wstring rel = Attribute(reader.get(), L"rel");
          if (rel.empty() || rel == L"alternate") item.link = Attribute(reader.get(), L"href");
        }
        fieldDepth = depth;
        if (empty) field = nullptr;
      }
    } else if (type == XmlNodeType_Text || type == XmlNodeType_CDATA || type == XmlNodeType_Whitespace) {
      const wchar_t* value = nullptr;
      UINT length = 0;
      if (field && field->size() < kMaxFieldChars && SUCCEEDED(reader->GetValue(&value, &length)) && value) {
        // Bounded as it grows: one huge text node must not become a huge
        // title. A pair of UTF-16 halves is never cut in two.
        size_t take = std::min<size_t>(length, kMaxFieldChars - field->size());
        if (take > 0 && take < length && IS_HIGH_SURROGATE(value[take - 1])) --take;
        field->append(value, take);
      }
    } else if (type == XmlNodeType_EndElement) {
      depth = open > 0 ? --open : 0;
      if (field && depth == fieldDepth) {
        field = nullptr;
      } else if (inItem && depth == itemDepth) {
        finishItem();
      }
    }
  }
  // S_FALSE is the end of a well-formed document; anything else a fault.
  return hr == S_FALSE && kind != Kind::Unknown;
}

}  // namespace sample
