// Title, artist and album from the tag formats that music files carry: ID3v2 (2.2, 2.3, 2.4) at
// the start of MPEG files (and in "ID3 " chunks of WAV/AIFF), ID3v1 in the last 128 bytes, RIFF
// LIST/INFO and the AIFF NAME/AUTH chunks. Results are UTF-16; the library turns them into the
// ANSI code page (sys::ToAnsi) when it hands them out.
//
// Pure functions over bytes: what they allocate (the texts, and an unsynchronised tag's copy) is
// at most the size of the input; never reads outside the span.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace bassdsp {

using Bytes = std::span<const uint8_t>;

struct TagSet {
  std::u16string title;
  std::u16string artist;
  std::u16string album;

  bool Empty() const { return title.empty() && artist.empty() && album.empty(); }
  // Fills the fields that are empty here from other (ID3v2 first, then ID3v1).
  void FillBlanksFrom(const TagSet& other);
};

// Byte length of the ID3v2 tag at the start of data: 10-byte header + body (+ 10-byte footer
// when flagged), or 0 when data does not start with a valid ID3v2 header. Needs only the first
// 10 bytes; the result may be larger than data (the caller reads that much more or skips it).
uint64_t Id3v2TagSize(Bytes data);

// Reads TIT2/TPE1/TALB (2.3, 2.4) or TT2/TP1/TAL (2.2) from a whole tag starting at its "ID3"
// header. A tag cut short gives the frames that are complete. False when data is no ID3v2 tag.
bool ReadId3v2(Bytes tag, TagSet& out);

// True when the 128 bytes at the end of data are an ID3v1 tag ("TAG").
bool HasId3v1(Bytes file);
// Title, artist and album of the ID3v1 tag in the last 128 bytes of data (ISO-8859-1, trailing
// blanks and NULs cut). False when there is none.
bool ReadId3v1(Bytes file, TagSet& out);

// The body of a RIFF "LIST" chunk of type "INFO" (the bytes after the chunk's 8-byte header,
// starting with "INFO"): INAM, IART, IPRD. Texts are ISO-8859-1, or UTF-8 when they are valid
// UTF-8 with multi-byte sequences. False when body is not an INFO list.
bool ReadRiffInfo(Bytes listBody, TagSet& out);

// The tags of a whole file (or as much of its start as the caller has, with fileSize the real
// size): WAV and AIFF through their chunks (see Pcm.h), anything else ID3v2 at the start with
// blanks filled from ID3v1 at the end (only when data reaches the end of the file).
TagSet ReadFileTags(Bytes data, uint64_t fileSize);

}  // namespace bassdsp
