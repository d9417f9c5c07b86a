// Documents for scripts: one node model for XML (pugixml), HTML (libxml2's HTML parser) and
// JSON (nlohmann-json), and an HTTP client (libcurl). Every parser is bounded in input size and
// nesting, and bad input is a script error, never a crash.
#pragma once

#include "client/scripter/htscriptparse.values.h"

#include <memory>
#include <string>
#include <vector>

namespace qev::client {

class THtNode : public TObject {
public:
  std::u16string ClassName() const override { return u"THtNode"; }
  bool InheritsFrom(std::u16string_view name) const override;
  THtNode* AddChild(const std::u16string& name);
  THtNode* Child(int32_t index) const;
  int32_t ChildCount() const { return static_cast<int32_t>(Children.size()); }
  std::u16string Attr(const std::u16string& name) const;
  void SetAttr(const std::u16string& name, const std::u16string& value);
  // The first node below this one (depth first) of that name, or nil.
  THtNode* FindNode(const std::u16string& name) const;
  // All text of the node and its descendants.
  std::u16string InnerText() const;
  std::u16string AsXML() const;
  std::u16string AsJSON() const;

  std::u16string Name;
  std::u16string Text;
  // JSON scalars keep their kind: "string", "number", "boolean", "null"; objects "object",
  // arrays "array"; XML and HTML nodes leave it empty.
  std::u16string Kind;
  std::vector<std::pair<std::u16string, std::u16string>> Attributes;
  std::vector<std::unique_ptr<THtNode>> Children;
  THtNode* Parent = nullptr;
};

class THtNodeList : public TObject {
public:
  std::u16string ClassName() const override { return u"THtNodeList"; }
  std::vector<uint32_t> Nodes; // handles: a node freed elsewhere reads as nil
};

class THtXMLNode : public THtNode {
public:
  std::u16string ClassName() const override { return u"THtXMLNode"; }
  bool InheritsFrom(std::u16string_view name) const override;
};

class THtmlNode : public THtNode {
public:
  std::u16string ClassName() const override { return u"THtmlNode"; }
  bool InheritsFrom(std::u16string_view name) const override;
};

// Parsers of outside input; each raises EVariantError with the reason for bad input.
std::unique_ptr<THtXMLNode> ParseXmlDocument(const std::u16string& text);
std::unique_ptr<THtmlNode> ParseHtmlDocument(const std::u16string& text);
std::unique_ptr<THtNode> ParseJsonDocument(const std::u16string& text);

// Blocking HTTP requests of scripts, bounded in time and size.
class THtInetClient : public TObject {
public:
  std::u16string ClassName() const override { return u"THtInetClient"; }
  std::u16string Get(const std::u16string& url);
  std::u16string Post(const std::u16string& url, const std::u16string& data);
  int32_t StatusCode = 0;
  int32_t TimeoutMs = 30000;
  std::u16string ContentType = u"application/x-www-form-urlencoded";
  std::u16string LastError;
  // HTTPS servers are checked against the system's certificate store, or, when this names a
  // file, against the certificate authorities in it alone (a private one, as tests have).
  std::string CaFile;

private:
  std::u16string Request(const std::u16string& url, const std::u16string* data);
};

} // namespace qev::client
