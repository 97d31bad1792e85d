/*
 * Defines the mapping's name and the block's handle and view, and carries out one announced
 * command by calling the target's steps in the order the command asks.
 */
#include "player/mapshare.h"

const char16_t kShareDataName[] = u"" VL_SHARE_PREFIX "-58B49464-B170-4583-BE6C-77A579B2CAD8";

sys::MappingHandle ShareMapHandle = 0;
TShareData* ShareData = nullptr;

void HandleShareCommand(const TShareData& data, intptr_t LParam, TShareCommandTarget& target) {
  // Any other LParam leaves the block unread.
  if (LParam != 1) return;
  const uint8_t command = data.Command;
  if (command != kShareCmdPlay && command != kShareCmdAdd) return;
  target.AddAlbumPic(data.AlbumId, ReadShareText(data.AlbumTitle), ReadShareText(data.PicPath),
                     ReadShareText(data.SongList));
  if (command != kShareCmdPlay) return;
  target.btnListClick();
  target.ParseSongList(ReadShareText(data.SongList));
  target.btnPlayAlbmuClick();
}
