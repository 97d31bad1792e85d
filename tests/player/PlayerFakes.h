// Test doubles for the main window: a host that reads the button pictures from the source tree,
// a browser and a frame that record navigations, and a picture decoder that reads PNG sizes.
#pragma once

#include <dirent.h>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/browser/Browser.h"
#include "player/untMain.h"

namespace fakes {

inline std::string Narrow(const std::u16string& s) {
  return std::string(s.begin(), s.end());
}

class Host : public TVlMainHost {
 public:
  uintptr_t Handle() override { return 0x1234; }
  std::u16string ExeName() override { return u"C:\\Program Files\\Veloro\\vlapp.exe"; }
  std::vector<uint8_t> ReadResource(const std::u16string& name) override {
    Reads.push_back(name);
    // Resource names are matched without regard to letter case, as the system does.
    const std::u16string wanted = name + u".png";
    DIR* dir = opendir(VL_IMAGES_DIR);
    std::string found;
    while (dirent* e = dir ? readdir(dir) : nullptr) {
      const std::string entry = e->d_name;
      if (scene::SameText(std::u16string(entry.begin(), entry.end()), wanted)) found = entry;
    }
    if (dir) closedir(dir);
    if (found.empty()) throw std::runtime_error("resource not found");
    std::ifstream f(std::string(VL_IMAGES_DIR) + "/" + found, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  }
  void ControlsChanged() override { ++Changes; }

  std::vector<std::u16string> Reads;
  int Changes = 0;
};

struct Navigation {
  std::u16string Url;
  browser::Variant Flags, Target, PostData, Headers;
};

class Frame : public browser::WebFrame {
 public:
  bool Navigate2(const std::u16string& url, const browser::Variant& flags,
                 const browser::Variant& target, const browser::Variant& postData,
                 const browser::Variant& headers) override {
    Calls.push_back({url, flags, target, postData, headers});
    return Accept;
  }
  std::vector<Navigation> Calls;
  bool Accept = true;
};

class Browser : public browser::WebBrowser {
 public:
  std::vector<std::u16string> Navigated;

 protected:
  void Navigate(const std::u16string& url) override { Navigated.push_back(url); }
};

// Reads only the size from the PNG header; the pixels are a fixed opaque colour.
inline bool DecodePngSize(const uint8_t* data, size_t size, scene::DecodedImage* out) {
  static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (size < 24 || memcmp(data, kSig, 8) != 0 || memcmp(data + 12, "IHDR", 4) != 0) return false;
  auto be32 = [](const uint8_t* p) {
    return static_cast<int>((uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
  };
  out->Width = be32(data + 16);
  out->Height = be32(data + 20);
  out->Pixels.assign(static_cast<size_t>(out->Width) * out->Height, 0xFF906938);
  return true;
}

}  // namespace fakes
