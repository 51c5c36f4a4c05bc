// Reading an RSS 2.0 or Atom feed with the system's XML reader (XmlLite).
#pragma once

#include <string>
#include <vector>

namespace sample {

struct FeedItem {
  std::wstring title;
  std::wstring link;  // empty unless an http or https address
};

// The items of the feed in the file, in feed order; false when the file is
// not a well-formed RSS 2.0 or Atom feed (an error page, a broken download).
// Document type declarations are refused, so a feed cannot make the reader
// fetch or expand anything.
bool ReadFeed(const std::wstring& path, std::vector<FeedItem>& items);

// Whether the address may be handed to the browser or the host: http or https.
bool IsWebAddress(const std::wstring& address);

}  // namespace sample
