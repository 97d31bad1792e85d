// A small, tolerant XML scanner over 8-bit text. It walks a document part by part and never
// rejects one: markup that does not close before the end of the text ends there, a "<" that
// starts no markup is text, and an "&" that starts no known reference stays as written (so an
// address such as "a.asp?x=1&y=2" keeps its "&"). It never reads past the copy it holds.
//
// Parts and what they carry:
//   <?xml version="1.0"?>       XmlProlog   name "xml", the attributes
//   <?target data?>             PI          name the target, content the data
//   <!-- text -->               Comment     content the text
//   <!DOCTYPE root [ ... ]>     Dtd         name the root's name, content all between "<!" and ">"
//   <name a="1" b='2'>          StartTag    name, the attributes
//   <name a="1"/>               EmptyTag    name, the attributes
//   </name>                     EndTag      name, no attributes
//   text between tags           Content     content the text, references resolved
//   <![CDATA[ text ]]>          CData       content the text as written
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xml {

enum class TPartType {
  None,
  XmlProlog,
  PI,
  Comment,
  Dtd,
  StartTag,
  EmptyTag,
  EndTag,
  Content,
  CData
};

// The attributes of the current tag, in document order.
class TAttrList {
 public:
  // The value of the first attribute with this exact name, or empty text when there is none.
  std::string Value(std::string_view name) const;
  size_t Count() const { return items_.size(); }
  const std::pair<std::string, std::string>& Item(size_t i) const { return items_[i]; }

  void Clear() { items_.clear(); }
  void Add(std::string name, std::string value) {
    items_.emplace_back(std::move(name), std::move(value));
  }

 private:
  std::vector<std::pair<std::string, std::string>> items_;
};

class TXmlParser {
 public:
  // Takes a copy of the zero-terminated text (up to its terminator); null loads an empty text.
  void LoadFromBuffer(const char* buffer);
  // Goes back to the start of the loaded text.
  void StartScan();
  // Moves to the next part; false at the end of the text (the current part is then None).
  bool Scan();

  TPartType CurPartType() const { return curPartType_; }
  const std::string& CurName() const { return curName_; }
  const std::string& CurContent() const { return curContent_; }
  const TAttrList& CurAttr() const { return curAttr_; }

 private:
  void Clear();
  void ScanText();
  void ScanTag();
  void ScanEndTag();
  void ScanPI();
  void ScanComment();
  void ScanCData();
  void ScanDeclaration();
  // Reads attributes up to ">" or "/>" (or the end); true when the tag closed with "/>".
  bool ScanAttributes();
  std::string ScanName();
  void SkipSpace();
  bool At(std::string_view s) const;

  std::string text_;
  size_t pos_ = 0;
  TPartType curPartType_ = TPartType::None;
  std::string curName_;
  std::string curContent_;
  TAttrList curAttr_;
};

// Resolves the references &lt; &gt; &amp; &quot; &apos; and character references below 128;
// anything else after "&" stays as written.
std::string ResolveReferences(std::string_view text);

}  // namespace xml
