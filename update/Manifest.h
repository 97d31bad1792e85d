// The update manifest and the version comparison, as pure functions; the update check
// (UntCkUpThread) calls them in its steps.
//
// The manifest is an XML text whose whole body is lower-cased (A to Z only) before it is read. It
// counts as a manifest only when it is not empty and holds the marker word "vlmain" anywhere.
// Four elements, at any depth and in any order, carry the values in their attribute "value":
//   <ver value="1015"/>           the newest version: its four numbers written one after another
//   <newfile value="http://..."/> the newest setup program
//   <host value="http://..."/>    the site's home page
//   <murl value="http://..."/>    the base address of the song files
// Every tag of one of these names sets its item, the last one in the document winning; an end tag
// has no attributes, so an element written with a separate end tag ends up empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace update {

// The manifest's values as they stand in its 8-bit text.
struct TManifestValues {
  std::string ver;
  std::string newfile;
  std::string host;
  std::string murl;
};

// Each capital letter A to Z becomes its small letter; every other character stays.
std::u16string LowerAsciiLetters(std::u16string text);
// The text is not empty and holds the marker word (an exact test: the text is already lower-case).
bool IsManifest(std::string_view text);
TManifestValues ScanManifest(const std::string& text);

// The local version text: the four numbers in plain decimal, one after another ("%d%d%d%d").
std::u16string VersionText(uint16_t major, uint16_t minor, uint16_t release, uint16_t build);
// Converts the local and then the remote version text with the platform's integer conversion
// (which raises sys::EConvertError on empty text, text that is no integer and values outside 32
// bits) and tells whether the remote number is greater, both taken as unsigned 32-bit values.
bool IsNewerVersion(std::u16string_view localText, std::u16string_view remoteText);

}  // namespace update
