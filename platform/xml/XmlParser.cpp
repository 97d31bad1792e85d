/*
 * Scans an 8-bit XML text one part at a time and never rejects it. Scan looks at the character
 * after a "<" to choose one of the Scan readers, and each reader fills the current part's type,
 * name, content and attributes, then moves pos_ past the part. Clear runs at the start of every
 * Scan, so no field of the previous part carries over. Text and attribute values pass through
 * ResolveReferences, which resolves only the five named references and character references below
 * 128. A reader whose closing delimiter is missing stops at the end of the held copy.
 */
#include "platform/xml/XmlParser.h"

#include <cstdint>
#include <cstring>

namespace xml {

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsNameStart(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

bool IsNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return IsNameStart(c) || (u >= '0' && u <= '9') || u == '-' || u == '.';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The character a reference between "&" and ";" stands for, or 0 when it is none we resolve.
char Resolve(std::string_view ref) {
  if (ref == "lt") return '<';
  if (ref == "gt") return '>';
  if (ref == "amp") return '&';
  if (ref == "quot") return '"';
  if (ref == "apos") return '\'';
  // Anything that is not one of the five names must be a character reference, "#" plus at least
  // one more character.
  if (ref.size() < 2 || ref[0] != '#') return 0;
  uint64_t code = 0;
  if (ref[1] == 'x' || ref[1] == 'X') {
    // "#x" with no digits is not a reference, so it stays as written.
    if (ref.size() < 3) return 0;
    for (size_t i = 2; i < ref.size(); ++i) {
      const int d = HexDigit(ref[i]);
      if (d < 0) return 0;
      // The caller passes at most 10 characters, so at most 8 hex or 9 decimal digits arrive and
      // code cannot overflow; "#x41" gives 65, which is 'A'.
      code = code * 16 + static_cast<uint64_t>(d);
    }
  } else {
    for (size_t i = 1; i < ref.size(); ++i) {
      if (!IsDigit(ref[i])) return 0;
      code = code * 10 + static_cast<uint64_t>(ref[i] - '0');
    }
  }
  // Only ASCII: the text is in an 8-bit code page that may not hold the character.
  return code >= 1 && code < 128 ? static_cast<char>(code) : 0;
}

}  // namespace

std::string ResolveReferences(std::string_view text) {
  // Longest reference resolved ("#x0007F" and the like), so a bare "&" costs a short look only.
  constexpr size_t kMaxRef = 10;
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '&') {
      // Looks for ";" only within the next kMaxRef + 1 characters; end is then the length of the
      // reference, so "&lt;" gives end 2 and the step below skips all 4 characters.
      const size_t end = text.substr(i + 1, kMaxRef + 1).find(';');
      if (end != std::string_view::npos) {
        if (const char c = Resolve(text.substr(i + 1, end))) {
          out += c;
          i += end + 2;
          continue;
        }
      }
    }
    // An "&" without a resolvable reference is copied as a plain character, and the scan goes on
    // from the next one.
    out += text[i++];
  }
  return out;
}

std::string TAttrList::Value(std::string_view name) const {
  for (const auto& [n, v] : items_) {
    if (n == name) return v;
  }
  return {};
}

void TXmlParser::LoadFromBuffer(const char* buffer) {
  text_.assign(buffer ? buffer : "");
  StartScan();
}

void TXmlParser::StartScan() {
  pos_ = 0;
  Clear();
}

void TXmlParser::Clear() {
  curPartType_ = TPartType::None;
  curName_.clear();
  curContent_.clear();
  curAttr_.Clear();
}

bool TXmlParser::At(std::string_view s) const {
  // The subtraction relies on pos_ never passing the end of text_, which every reader keeps.
  return text_.size() - pos_ >= s.size() && text_.compare(pos_, s.size(), s) == 0;
}

void TXmlParser::SkipSpace() {
  while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
}

std::string TXmlParser::ScanName() {
  const size_t start = pos_;
  // When the character cannot start a name, pos_ stays put and the name is empty.
  if (pos_ < text_.size() && IsNameStart(text_[pos_])) {
    ++pos_;
    while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
  }
  return text_.substr(start, pos_ - start);
}

bool TXmlParser::Scan() {
  Clear();
  if (pos_ >= text_.size()) return false;
  // A "<" that is the last character is taken as text.
  if (text_[pos_] == '<' && pos_ + 1 < text_.size()) {
    const char next = text_[pos_ + 1];
    // The comment and CDATA openers are tested before the generic "!" case, so they are not read
    // as declarations.
    if (At("<!--")) {
      ScanComment();
    } else if (At("<![CDATA[")) {
      ScanCData();
    } else if (next == '!') {
      ScanDeclaration();
    } else if (next == '?') {
      ScanPI();
    } else if (next == '/') {
      ScanEndTag();
    } else if (IsNameStart(next)) {
      ScanTag();
    } else {
      ScanText();
    }
  } else {
    ScanText();
  }
  return true;
}

void TXmlParser::ScanText() {
  // A "<" that starts no markup belongs to the text; the caller has already seen the first one.
  const size_t start = pos_;
  // The first character is taken in every case, either as text or as a "<" that starts no markup,
  // so each Scan moves forward.
  ++pos_;
  while (pos_ < text_.size()) {
    if (text_[pos_] == '<' && pos_ + 1 < text_.size()) {
      const char next = text_[pos_ + 1];
      // Only a "<" followed by a character that can open markup ends the text, so "a < b" stays
      // one Content part.
      if (next == '!' || next == '?' || next == '/' || IsNameStart(next)) break;
    }
    ++pos_;
  }
  curPartType_ = TPartType::Content;
  curContent_ = ResolveReferences(std::string_view(text_).substr(start, pos_ - start));
}

void TXmlParser::ScanTag() {
  ++pos_;  // "<"
  curName_ = ScanName();
  // curPartType_ is still None from Clear here, so ScanAttributes does not treat "?>" as the end
  // of an ordinary tag.
  curPartType_ = ScanAttributes() ? TPartType::EmptyTag : TPartType::StartTag;
}

bool TXmlParser::ScanAttributes() {
  const bool prolog = curPartType_ == TPartType::XmlProlog;
  while (true) {
    SkipSpace();
    // A tag cut off by the end of the text counts as a start tag.
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    if (c == '>') {
      ++pos_;
      return false;
    }
    if (At("/>")) {
      pos_ += 2;
      return true;
    }
    // In the prolog, "?>" closes like ">", and the part stays XmlProlog.
    if (prolog && At("?>")) {
      pos_ += 2;
      return false;
    }
    if (c == '"' || c == '\'') {
      // A stray quoted text between attributes goes as a whole, so nothing inside it counts.
      const size_t end = text_.find(c, pos_ + 1);
      pos_ = end == std::string::npos ? text_.size() : end + 1;
      continue;
    }
    if (!IsNameStart(c)) {
      ++pos_;  // stray character between attributes
      continue;
    }
    std::string name = ScanName();
    SkipSpace();
    std::string value;
    // An attribute without "=" gets empty text as its value; "<input checked>" gives the pair
    // ("checked", "").
    if (pos_ < text_.size() && text_[pos_] == '=') {
      ++pos_;
      SkipSpace();
      if (pos_ < text_.size() && (text_[pos_] == '"' || text_[pos_] == '\'')) {
        const char quote = text_[pos_++];
        size_t end = text_.find(quote, pos_);
        if (end == std::string::npos) end = text_.size();
        value = ResolveReferences(std::string_view(text_).substr(pos_, end - pos_));
        // Without a closing quote the value runs to the end of the text, and pos_ stays at the
        // end.
        pos_ = end < text_.size() ? end + 1 : end;
      } else {
        // Unquoted: up to white space or the end of the tag.
        const size_t start = pos_;
        // The value stops before "/>", so "<a b=1/>" is an EmptyTag with b equal to "1".
        while (pos_ < text_.size() && !IsSpace(text_[pos_]) && text_[pos_] != '>' && !At("/>") &&
               !(prolog && At("?>"))) {
          ++pos_;
        }
        value = ResolveReferences(std::string_view(text_).substr(start, pos_ - start));
      }
    }
    curAttr_.Add(std::move(name), std::move(value));
  }
}

void TXmlParser::ScanEndTag() {
  pos_ += 2;  // "</"
  curPartType_ = TPartType::EndTag;
  curName_ = ScanName();
  // Anything between the name and ">" is skipped.
  const size_t end = text_.find('>', pos_);
  pos_ = end == std::string::npos ? text_.size() : end + 1;
}

void TXmlParser::ScanPI() {
  pos_ += 2;  // "<?"
  curName_ = ScanName();
  // The whole name must be exactly "xml"; "<?xml-stylesheet ...?>" is read as a PI because
  // ScanName takes the full name.
  if (curName_ == "xml") {
    // The type is set before ScanAttributes runs, because that is how ScanAttributes knows "?>"
    // closes the part.
    curPartType_ = TPartType::XmlProlog;
    ScanAttributes();
    return;
  }
  curPartType_ = TPartType::PI;
  SkipSpace();
  size_t end = text_.find("?>", pos_);
  if (end == std::string::npos) end = text_.size();
  curContent_ = text_.substr(pos_, end - pos_);
  // With no "?>", the data runs to the end of the text.
  pos_ = end < text_.size() ? end + 2 : end;
}

void TXmlParser::ScanComment() {
  pos_ += 4;  // "<!--"
  curPartType_ = TPartType::Comment;
  size_t end = text_.find("-->", pos_);
  if (end == std::string::npos) end = text_.size();
  curContent_ = text_.substr(pos_, end - pos_);
  // With no "-->", the comment runs to the end of the text.
  pos_ = end < text_.size() ? end + 3 : end;
}

void TXmlParser::ScanCData() {
  pos_ += 9;  // "<![CDATA["
  curPartType_ = TPartType::CData;
  size_t end = text_.find("]]>", pos_);
  if (end == std::string::npos) end = text_.size();
  curContent_ = text_.substr(pos_, end - pos_);
  // CDATA content is kept as written, with no references resolved.
  pos_ = end < text_.size() ? end + 3 : end;
}

void TXmlParser::ScanDeclaration() {
  pos_ += 2;  // "<!"
  curPartType_ = TPartType::Dtd;
  const size_t start = pos_;
  // The keyword is matched case-sensitively, so "<!doctype" gets no name, although its content is
  // still read to the closing ">".
  if (At("DOCTYPE")) {
    pos_ += 7;
    SkipSpace();
    curName_ = ScanName();
  }
  // Up to the ">" that closes it: not one inside quotes, the internal subset or its comments.
  int depth = 0;
  // depth counts open "[" of the internal subset; a ">" ends the declaration only at depth 0, and
  // quoted text is skipped as a whole at any depth.
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c == '"' || c == '\'') {
      const size_t end = text_.find(c, pos_ + 1);
      pos_ = end == std::string::npos ? text_.size() : end + 1;
    } else if (depth > 0 && At("<!--")) {
      const size_t end = text_.find("-->", pos_ + 4);
      pos_ = end == std::string::npos ? text_.size() : end + 3;
    } else if (c == '[') {
      ++depth;
      ++pos_;
    } else if (c == ']') {
      // An unmatched "]" is skipped and leaves depth at 0.
      if (depth > 0) --depth;
      ++pos_;
    } else if (c == '>' && depth == 0) {
      break;
    } else {
      ++pos_;
    }
  }
  // The content begins right after "<!", so it includes "DOCTYPE" and the root name.
  curContent_ = text_.substr(start, pos_ - start);
  if (pos_ < text_.size()) ++pos_;  // ">"
}

}  // namespace xml
