#include "platform/bass/dsp/Tags.h"

namespace bassdsp {

void TagSet::FillBlanksFrom(const TagSet& other) {
  if (title.empty()) title = other.title;
  if (artist.empty()) artist = other.artist;
  if (album.empty()) album = other.album;
}

}  // namespace bassdsp
