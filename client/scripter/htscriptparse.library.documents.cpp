// The document node model, its XML, HTML and JSON readers and writers, the HTTP client, and
// their registration for scripts.
#include "client/scripter/htscriptparse.library.documents.h"

#include "client/scripter/htscriptparse.hostcalls.h"
#include "client/scripter/htscriptparse.library.h"
#include "client/scripter/htscriptparse.libxml.h"
#include "client/scripter/htscriptparse.registry.h"
#include "common/fspath.h"
#include "common/utf.h"
#include "platform/curl_api.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

namespace qev::client {

namespace {

using std::u16string;

// Bounds on what a script may load: larger or deeper documents are refused.
constexpr size_t MaxDocumentBytes = 32u << 20;
// The readers build their trees by recursion, so this also bounds the stack they use.
constexpr int MaxDocumentDepth = 256;
constexpr size_t MaxResponseBytes = 64u << 20;

// The libraries used here work in UTF-8 while nodes and scripts hold UTF-16; text passes through
// this pair at the border.
std::string Utf8(const u16string& s) {
  return common::Utf16ToUtf8(s);
}
u16string Utf16(std::string_view s) {
  return common::Utf8ToUtf16(s);
}

void CheckSize(const u16string& text) {
  // Counts UTF-16 units, not bytes. One unit becomes at most three bytes of UTF-8, so the
  // converted text stays below 100663297 bytes and its size fits the int that ParseHtmlDocument
  // passes on.
  if (text.size() > MaxDocumentBytes)
    throw EVariantError("Document too large");
}

// Copies an element and what is below it. Its direct text pieces are joined in Text, so their
// places among the child elements are lost: for "<a>x<b>y</b>z</a>" the node a has the text "xz"
// and a child b with "y".
void FromPugi(const pugi::xml_node& source, THtNode& target, int depth) {
  if (depth > MaxDocumentDepth)
    throw EVariantError("Document nested too deeply");
  target.Name = Utf16(source.name());
  for (const auto& a : source.attributes())
    target.Attributes.emplace_back(Utf16(a.name()), Utf16(a.value()));
  for (const auto& child : source.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      target.Text += Utf16(child.value());
      continue;
    }
    // Comments, processing instructions and the like are left out of the tree.
    if (child.type() != pugi::node_element)
      continue;
    // The child is filled before it joins its parent; if a deeper level throws, its owner here
    // frees it.
    auto node = std::make_unique<THtXMLNode>();
    node->Parent = &target;
    FromPugi(child, *node, depth + 1);
    target.Children.push_back(std::move(node));
  }
}

// The HTML counterpart of FromPugi, with the same joining of text and the same limit on depth.
void FromLibxml(const TLibXmlApi& xml, xmlNode* source, THtNode& target, int depth) {
  if (depth > MaxDocumentDepth)
    throw EVariantError("Document nested too deeply");
  target.Name = source->name ? Utf16(reinterpret_cast<const char*>(source->name)) : u"";
  for (xmlAttr* a = source->properties; a; a = a->next) {
    // libxml2 allocates this string and the caller has to free it. It may be null, for an
    // attribute without a value, and is then stored as empty text.
    xmlChar* value = xml.NodeListGetString(source->doc, a->children, 1);
    target.Attributes.emplace_back(Utf16(reinterpret_cast<const char*>(a->name)),
                                   value ? Utf16(reinterpret_cast<const char*>(value)) : u"");
    xml.Free(value);
  }
  for (xmlNode* child = source->children; child; child = child->next) {
    // libxml2 keeps the contents of script and style elements as CDATA nodes, so they become Text
    // too.
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
      if (child->content)
        target.Text += Utf16(reinterpret_cast<const char*>(child->content));
      continue;
    }
    if (child->type != XML_ELEMENT_NODE)
      continue;
    auto node = std::make_unique<THtmlNode>();
    node->Parent = &target;
    FromLibxml(xml, child, *node, depth + 1);
    target.Children.push_back(std::move(node));
  }
}

// Records the JSON type in Kind, which ToJson needs to write the same type again: "5" and 5 have
// equal Text and differ only there.
void FromJson(const nlohmann::json& source, THtNode& target, int depth) {
  if (depth > MaxDocumentDepth)
    throw EVariantError("Document nested too deeply");
  if (source.is_object()) {
    target.Kind = u"object";
    // The library's default object is a sorted map, so children come in the order of their keys,
    // not in that of the text.
    for (const auto& [key, value] : source.items()) {
      THtNode* child = target.AddChild(Utf16(key));
      FromJson(value, *child, depth + 1);
    }
  } else if (source.is_array()) {
    target.Kind = u"array";
    // Array elements have no key, so each gets the name "item"; ToJson drops these names again.
    for (const auto& value : source)
      FromJson(value, *target.AddChild(u"item"), depth + 1);
  } else if (source.is_string()) {
    target.Kind = u"string";
    target.Text = Utf16(source.get<std::string>());
  } else if (source.is_boolean()) {
    target.Kind = u"boolean";
    target.Text = source.get<bool>() ? u"true" : u"false";
  } else if (source.is_null()) {
    // Text stays empty, and only Kind tells null from an empty string.
    target.Kind = u"null";
  } else {
    target.Kind = u"number";
    // Keeps the number as the library prints it, so 1.50 is stored as "1.5".
    target.Text = Utf16(source.dump());
  }
}

nlohmann::json ToJson(const THtNode& node) {
  // Nodes without a Kind, such as those read from XML or HTML, become objects if they have
  // children; their own text and attributes are not written.
  if (node.Kind == u"object" || (node.Kind.empty() && !node.Children.empty())) {
    nlohmann::json object = nlohmann::json::object();
    // Assigning by key replaces, so of several children with the same name only the last remains.
    for (const auto& child : node.Children)
      object[Utf8(child->Name)] = ToJson(*child);
    return object;
  }
  if (node.Kind == u"array") {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& child : node.Children)
      array.push_back(ToJson(*child));
    return array;
  }
  if (node.Kind == u"null")
    return nullptr;
  if (node.Kind == u"boolean")
    return node.Text == u"true";
  if (node.Kind == u"number") {
    // A script can change Text while Kind stays "number", so the text is parsed again, without
    // exceptions. What is no longer a number is written as a string.
    const nlohmann::json number = nlohmann::json::parse(Utf8(node.Text), nullptr, false);
    return number.is_number() ? number : nlohmann::json(Utf8(node.Text));
  }
  // Strings end here, and so do childless nodes without a Kind.
  return Utf8(node.Text);
}

// Writes a node's text before its children, the only order the model can give: the tree read from
// "<a>x<b>y</b>z</a>" comes out as "<a>xz<b>y</b></a>". pugixml copies the strings, so the
// temporaries may go at the end of each statement.
void ToPugi(const THtNode& node, pugi::xml_node target) {
  pugi::xml_node element = target.append_child(Utf8(node.Name).c_str());
  for (const auto& [name, value] : node.Attributes)
    element.append_attribute(Utf8(name).c_str()) = Utf8(value).c_str();
  if (!node.Text.empty())
    element.append_child(pugi::node_pcdata).set_value(Utf8(node.Text).c_str());
  for (const auto& child : node.Children)
    ToPugi(*child, element);
}

// Goes depth first, a node's own text before that of its children, so the same example gives
// "xzy".
void CollectText(const THtNode& node, u16string& out) {
  out += node.Text;
  for (const auto& child : node.Children)
    CollectText(*child, out);
}

// curl calls this for each piece of a response, with `user` pointing to the string in Request.
// Returning fewer bytes than were delivered makes curl fail the transfer, so a response over the
// limit ends as a script error, not as a cut text.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  const size_t bytes = size * count;
  if (body->size() + bytes > MaxResponseBytes)
    return 0; // aborts the transfer
  body->append(data, bytes);
  return bytes;
}

// One step of a selector: tag, #id, .class and [attr] or [attr=value] parts, all of which a
// node must match.
struct TSelectorStep {
  // Empty means that the selector does not ask for a tag or an id.
  u16string Tag, Id;
  std::vector<u16string> Classes;
  // Without a value the attribute only has to be present; with one it must also be equal.
  std::vector<std::pair<u16string, std::optional<u16string>>> Attributes;
};

bool HasClass(const THtNode& node, const u16string& name) {
  // The added spaces give the first and last class a neighbour to test. In " navbar nav " the name
  // "nav" is found at 1, where "b" follows, and is rejected; the hit at 8 has a blank on both
  // sides.
  const u16string classes = u" " + node.Attr(u"class") + u" ";
  for (size_t at = classes.find(name); at != u16string::npos; at = classes.find(name, at + 1))
    if (classes[at - 1] <= u' ' && classes[at + name.size()] <= u' ')
      return true;
  return false;
}

// Tag and attribute names are compared by SameText, but ids, classes and attribute values exactly.
// A tag of "*" matches like no tag at all.
bool Matches(const THtNode& node, const TSelectorStep& step) {
  if (!step.Tag.empty() && step.Tag != u"*" && !SameText(node.Name, step.Tag))
    return false;
  if (!step.Id.empty() && node.Attr(u"id") != step.Id)
    return false;
  for (const auto& c : step.Classes)
    if (!HasClass(node, c))
      return false;
  for (const auto& attribute : step.Attributes) {
    // Plain references: clang does not let lambdas capture structured bindings.
    const auto& name = attribute.first;
    const auto& value = attribute.second;
    // Attr returns empty text for a missing attribute as well as for an empty one, so presence is
    // tested apart: [title=""] must not match a node that has no title.
    const bool present = std::any_of(node.Attributes.begin(), node.Attributes.end(),
                                     [&](const auto& a) { return SameText(a.first, name); });
    if (!present || (value && node.Attr(name) != *value))
      return false;
  }
  return true;
}

// White space separates the steps: "div.item a[href]" gives a step with tag div and class item,
// then one with tag a and attribute href. Other combinators, such as ">" or ",", are errors. A
// blank text gives no steps, which callers must test before Select.
std::vector<TSelectorStep> ParseSelector(const u16string& text) {
  std::vector<TSelectorStep> steps;
  size_t i = 0;
  auto name = [&] {
    u16string n;
    while (i < text.size() &&
           (std::iswalnum(text[i]) || text[i] == u'-' || text[i] == u'_' || text[i] == u'*'))
      n += text[i++];
    return n;
  };
  while (i < text.size()) {
    while (i < text.size() && text[i] <= u' ')
      ++i;
    if (i >= text.size())
      break;
    TSelectorStep step;
    // May come back empty, as for ".item", and then the step takes any tag.
    step.Tag = name();
    while (i < text.size() && text[i] > u' ') {
      const char16_t c = text[i++];
      if (c == u'#') {
        step.Id = name();
      } else if (c == u'.') {
        step.Classes.push_back(name());
      } else if (c == u'[') {
        // Everything up to the next "]" belongs to the attribute, blanks included, so a value
        // cannot contain "]" even within quotes.
        const size_t close = text.find(u']', i);
        if (close == u16string::npos)
          throw EVariantError("Selector: ] expected");
        const u16string inside = text.substr(i, close - i);
        const size_t eq = inside.find(u'=');
        if (eq == u16string::npos) {
          step.Attributes.emplace_back(inside, std::nullopt);
        } else {
          u16string value = inside.substr(eq + 1);
          // The surrounding quotes are cut off as the first and last characters: "[type='text']"
          // looks for the value text.
          if (value.size() >= 2 && (value[0] == u'"' || value[0] == u'\''))
            value = value.substr(1, value.size() - 2);
          step.Attributes.emplace_back(inside.substr(0, eq), value);
        }
        i = close + 1;
      } else {
        throw EVariantError("Selector: unexpected character in " + Utf8(text));
      }
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

// Nodes below `root` matching the descendant chain from step `index` on, in document order.
void Select(const THtNode& root, const std::vector<TSelectorStep>& steps, size_t index,
            std::vector<const THtNode*>& out) {
  // The root itself is not tested, only what lies below it. There must be at least one step, since
  // steps[index] is read at once.
  for (const auto& child : root.Children) {
    if (Matches(*child, steps[index])) {
      if (index + 1 == steps.size()) {
        // A node can be reached through several ancestors: with "div a" and two nested divs around
        // one link, both lead to it, and it must be listed once.
        if (std::find(out.begin(), out.end(), child.get()) == out.end())
          out.push_back(child.get());
      } else {
        Select(*child, steps, index + 1, out);
      }
    }
    // Searches below the child for the same step whether or not the child matched, since a match
    // can lie at any depth and inside another match.
    Select(*child, steps, index, out);
  }
}

// Writes the plain registered properties of an object as child elements of `target`, and with
// `classProps` the objects its properties hold as nested elements.
void PropertiesToXml(THtScriptParser& p, TObject& object, THtNode& target, bool classProps,
                     bool upperCase, int depth) {
  const TScriptClass* cls = p.ClassOfObject(object);
  // Changes only the ASCII letters a to z; others keep their case.
  auto caseOf = [upperCase](u16string name) {
    if (upperCase)
      for (auto& c : name)
        if (c >= u'a' && c <= u'z')
          c = static_cast<char16_t>(c - 32);
    return name;
  };
  std::vector<const THtClassProperty*> properties;
  // Goes from the object's own class up to its ancestors. The first property found under a name
  // stays, so one declared again in a derived class hides the inherited one.
  for (const TScriptClass* c = cls; c; c = c->Parent) {
    EnsureHostMembers(*c);
    for (const auto& entry : c->Properties) {
      const auto& key = entry.first;
      const auto& prop = entry.second;
      // Indexed properties have no single value to write, and those without a getter cannot be
      // read.
      if (!prop->Indexed() && prop->Getter &&
          std::none_of(properties.begin(), properties.end(),
                       [&](const THtClassProperty* q) { return q->LName == key; }))
        properties.push_back(prop.get());
    }
  }
  // Sorting by the lookup name makes the order of the elements independent of which class declared
  // them.
  std::sort(properties.begin(), properties.end(),
            [](auto* a, auto* b) { return a->LName < b->LName; });
  for (const THtClassProperty* prop : properties) {
    // Only getters that are host functions are run; properties read in another way are left out.
    auto* getter = dynamic_cast<THtHostFunc*>(prop->Getter);
    if (!getter)
      continue;
    Variant value;
    RunHostFunc(p, *getter, &object, nullptr, 0, value);
    if (value.Type() == varObject) {
      TObject* inner = value.AsObject();
      // The depth limit is what ends the recursion when objects refer to one another in a circle.
      if (!classProps || !inner || depth >= 8)
        continue;
      THtNode* child = target.AddChild(caseOf(prop->Name));
      PropertiesToXml(p, *inner, *child, classProps, upperCase, depth + 1);
      continue;
    }
    // Arrays have no text here, so they leave an empty element.
    target.AddChild(caseOf(prop->Name))->Text = value.IsArray() ? u"" : value.ToText();
  }
}

// Gives null both for no object and for an object of another class.
template <typename T> T* NodeArg(TObject* o) {
  return dynamic_cast<T*>(o);
}

} // namespace

// Each class answers to its own name and passes others to its base, so XML and HTML nodes also
// count as THtNode.
bool THtNode::InheritsFrom(std::u16string_view name) const {
  return SameText(name, u"THtNode") || TObject::InheritsFrom(name);
}
bool THtXMLNode::InheritsFrom(std::u16string_view name) const {
  return SameText(name, u"THtXMLNode") || THtNode::InheritsFrom(name);
}
bool THtmlNode::InheritsFrom(std::u16string_view name) const {
  return SameText(name, u"THtmlNode") || THtNode::InheritsFrom(name);
}

// Makes a plain THtNode even below an XML or HTML node. The new node belongs to Children and the
// returned pointer only refers to it.
THtNode* THtNode::AddChild(const u16string& name) {
  auto node = std::make_unique<THtNode>();
  node->Name = name;
  node->Parent = this;
  Children.push_back(std::move(node));
  // After the move the local pointer is empty, so the address is read from the list.
  return Children.back().get();
}

// Counts from 0. A bad index is a script error, whereas FindNode returns null when it finds
// nothing.
THtNode* THtNode::Child(int32_t index) const {
  if (index < 0 || index >= ChildCount())
    throw EVariantError("List index out of bounds (" + std::to_string(index) + ")");
  return Children[index].get();
}

// The first attribute with the name counts. A missing one gives empty text, which looks the same
// as an empty value.
u16string THtNode::Attr(const u16string& name) const {
  for (const auto& [key, value] : Attributes)
    if (SameText(key, name))
      return value;
  return {};
}

// Finds attributes as Attr does, so a value set here is the one read back. An existing entry keeps
// its place and the spelling of its name.
void THtNode::SetAttr(const u16string& name, const u16string& value) {
  for (auto& [key, stored] : Attributes) {
    if (SameText(key, name)) {
      stored = value;
      return;
    }
  }
  Attributes.emplace_back(name, value);
}

// Tests a child, then all that is below it, before going to the next sibling, and so returns the
// first match in document order. The node itself is not tested.
THtNode* THtNode::FindNode(const u16string& name) const {
  for (const auto& child : Children) {
    if (SameText(child->Name, name))
      return child.get();
    if (THtNode* found = child->FindNode(name))
      return found;
  }
  return nullptr;
}

u16string THtNode::InnerText() const {
  u16string text;
  CollectText(*this, text);
  return text;
}

u16string THtNode::AsXML() const {
  pugi::xml_document doc;
  ToPugi(*this, doc);
  struct Writer : pugi::xml_writer {
    std::string Text;
    void write(const void* data, size_t size) override {
      Text.append(static_cast<const char*>(data), size);
    }
  } writer;
  // Raw output without a declaration adds no line breaks or indentation, so the result can be put
  // inside other XML.
  doc.print(writer, "", pugi::format_raw | pugi::format_no_declaration);
  return Utf16(writer.Text);
}

u16string THtNode::AsJSON() const {
  return Utf16(ToJson(*this).dump());
}

std::unique_ptr<THtXMLNode> ParseXmlDocument(const u16string& text) {
  CheckSize(text);
  pugi::xml_document doc;
  const std::string bytes = Utf8(text);
  const pugi::xml_parse_result parsed = doc.load_buffer(bytes.data(), bytes.size());
  // The offset in the message counts bytes of the UTF-8 text, not characters of the script's
  // string.
  if (!parsed)
    throw EVariantError(std::string("XML: ") + parsed.description() + " at offset " +
                        std::to_string(parsed.offset));
  auto root = std::make_unique<THtXMLNode>();
  // The returned node stands for the root element itself, not for a document above it:
  // "<a><b/></a>" gives a node a with one child b.
  if (pugi::xml_node element = doc.document_element())
    FromPugi(element, *root, 0);
  return root;
}

std::unique_ptr<THtmlNode> ParseHtmlDocument(const u16string& text) {
  CheckSize(text);
  const std::string bytes = Utf8(text);
  std::string unavailable;
  // The library may be missing at run time; HTML parsing then fails with its reason, while XML and
  // JSON go on working.
  const TLibXmlApi* xml = LibXml(unavailable);
  if (xml == nullptr)
    throw EVariantError("HTML: " + unavailable);
  // Recovery mode builds a tree from broken markup too, and the parser may not load anything over
  // the network.
  htmlDocPtr doc = xml->ReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8",
                                   HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                                       HTML_PARSE_RECOVER);
  auto root = std::make_unique<THtmlNode>();
  // Where the parser returns no document at all, the script gets an empty node instead of an
  // error.
  if (!doc)
    return root;
  // Frees the document on every way out, including the depth error that FromLibxml may throw.
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> owner(doc, xml->FreeDoc);
  if (xmlNode* element = xml->DocGetRootElement(doc))
    FromLibxml(*xml, element, *root, 0);
  return root;
}

std::unique_ptr<THtNode> ParseJsonDocument(const u16string& text) {
  CheckSize(text);
  int depth = 0;
  bool tooDeep = false;
  // The depth bound is applied while parsing, so a deeply nested text never recurses far.
  const nlohmann::json::parser_callback_t bound = [&](int level, nlohmann::json::parse_event_t,
                                                      nlohmann::json&) {
    depth = level;
    if (level > MaxDocumentDepth)
      tooDeep = true;
    return !tooDeep;
  };
  nlohmann::json value = nlohmann::json::parse(Utf8(text), bound, false);
  // Tested before the validity of the text, because refusing a level can also leave the value
  // discarded, and the message would then blame the syntax.
  if (tooDeep)
    throw EVariantError("Document nested too deeply");
  if (value.is_discarded())
    throw EVariantError("JSON: the text is not valid JSON");
  (void)depth;
  auto root = std::make_unique<THtNode>();
  // The top level may be any JSON value: "5" gives a single node of kind number.
  FromJson(value, *root, 0);
  return root;
}

u16string THtInetClient::Get(const u16string& url) {
  return Request(url, nullptr);
}

// Passes a pointer even when the data is empty, so an empty body is still sent as a POST; a null
// pointer is what makes a GET.
u16string THtInetClient::Post(const u16string& url, const u16string& data) {
  return Request(url, &data);
}

u16string THtInetClient::Request(const u16string& url, const u16string* data) {
  // Cleared first, so that a failed request does not show the status or error of the one before.
  StatusCode = 0;
  LastError.clear();
  std::string unavailable;
  const platform::CurlApi* api = platform::Curl(&unavailable);
  if (api == nullptr) {
    LastError = Utf16(unavailable);
    throw EVariantError("HTTP: " + unavailable);
  }
  std::unique_ptr<CURL, void (*)(CURL*)> curl(api->EasyInit(), api->EasyCleanup);
  if (!curl)
    throw EVariantError("HTTP: the client could not start");
  const std::string address = Utf8(url);
  // curl keeps only a pointer to the POST data, so this string has to live until the transfer is
  // over.
  const std::string body = data ? Utf8(*data) : std::string();
  std::string response;
  api->EasySetopt(curl.get(), CURLOPT_URL, address.c_str());
  api->EasySetopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  api->EasySetopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  api->EasySetopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
  // Keeps curl from using signals for its timeouts, which would affect the whole process.
  api->EasySetopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  // curl takes 0 as no limit, so zero and negative settings become 1 millisecond.
  api->EasySetopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(1, TimeoutMs)));
  api->EasySetopt(curl.get(), CURLOPT_WRITEFUNCTION, WriteBody);
  api->EasySetopt(curl.get(), CURLOPT_WRITEDATA, &response);
  if (!CaFile.empty()) {
    api->EasySetopt(curl.get(), CURLOPT_CAINFO, CaFile.c_str());
    // A private authority publishes no revocation lists, and Windows fails a chain whose
    // revocation it cannot check, even when asked to do its best.
    api->EasySetopt(curl.get(), CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NO_REVOKE));
  }
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, api->SlistFreeAll);
  if (data) {
    headers.reset(api->SlistAppend(nullptr, ("Content-Type: " + Utf8(ContentType)).c_str()));
    api->EasySetopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    api->EasySetopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
    // With the size given, a body that contains a zero byte is sent whole.
    api->EasySetopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  const CURLcode code = api->EasyPerform(curl.get());
  long status = 0;
  // Read even when the transfer failed, since a response may have begun, as with a body over the
  // size limit.
  api->EasyGetinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  StatusCode = static_cast<int32_t>(status);
  // Only a failed transfer is an error. A 404 is a finished request: its body is returned, and the
  // script looks at StatusCode.
  if (code != CURLE_OK) {
    LastError = Utf16(api->EasyStrerror(code));
    throw EVariantError("HTTP: " + Utf8(LastError));
  }
  // The response is read as UTF-8, whatever encoding its headers name.
  return Utf16(response);
}

void RegisterDocumentClasses(THtScriptParser& g) {
  // Lists hold handles, not the nodes, so the nodes stay with their parent's Children.
  auto nodeList = [](const std::vector<std::unique_ptr<THtNode>>& nodes) {
    auto list = std::make_unique<THtNodeList>();
    for (const auto& n : nodes)
      list->Nodes.push_back(n->Handle());
    return list;
  };
  // Starts in front of the first child, so Next has to be called before GetCurrent. The count is
  // read anew on each step, so children added at the end during a loop are visited too.
  struct TChildEnumerator : THtScriptEnumerator {
    explicit TChildEnumerator(THtNode& node) : Node(node) {}
    bool Next() override { return ++Index < Node.ChildCount(); }
    void GetCurrent(Variant& v) override { v = ObjectToVar(Node.Child(Index)); }
    THtNode& Node;
    int32_t Index = -1;
  };
  struct TListEnumerator : THtScriptEnumerator {
    explicit TListEnumerator(THtNodeList& list) : List(list) {}
    bool Next() override { return ++Index < static_cast<int32_t>(List.Nodes.size()); }
    void GetCurrent(Variant& v) override { v = Variant::OfHandle(List.Nodes[Index]); }
    THtNodeList& List;
    int32_t Index = -1;
  };
  // Kind has no setter, so a script can change a node's text but not its JSON type. LoadJSON does
  // not touch the node it is called on; it returns a new tree.
  RegisterScriptClass<THtNode>(u"THtNode", g)
      .Constructor(u"Create()", [] { return std::make_unique<THtNode>(); })
      .Property(
          u"Name", u"string", [](THtNode& n) { return n.Name; },
          [](THtNode& n, u16string v) { n.Name = std::move(v); })
      .Property(
          u"Text", u"string", [](THtNode& n) { return n.Text; },
          [](THtNode& n, u16string v) { n.Text = std::move(v); })
      .Property(u"Kind", u"string", [](THtNode& n) { return n.Kind; })
      .Property(u"InnerText", u"string", &THtNode::InnerText)
      .Property(u"Count", u"integer", &THtNode::ChildCount)
      .Property(u"Parent", u"THtNode", [](THtNode& n) { return n.Parent; })
      .IndexedProperty(u"Nodes", u"THtNode", u"integer", &THtNode::Child, nullptr,
                       TDefaultProperty::Yes)
      .IndexedProperty(
          u"Attr", u"string", u"string", [](THtNode& n, u16string name) { return n.Attr(name); },
          [](THtNode& n, u16string name, u16string v) { n.SetAttr(name, v); })
      .Method(u"AddChild(Name: string): THtNode",
              [](THtNode& n, u16string name) { return n.AddChild(name); })
      .Method(u"FindNode(Name: string): THtNode",
              [](THtNode& n, u16string name) { return n.FindNode(name); })
      .Method(u"Children(): THtNodeList", [nodeList](THtNode& n) { return nodeList(n.Children); })
      .Method(u"AsXML(): string", &THtNode::AsXML)
      .Method(u"AsJSON(): string", &THtNode::AsJSON)
      .Method(u"LoadJSON(s: string): THtNode",
              [](THtNode&, u16string s) { return ParseJsonDocument(s); })
      .Enumerator<TChildEnumerator>();
  RegisterScriptClass<THtNodeList>(u"THtNodeList", g)
      .Constructor(u"Create()", [] { return std::make_unique<THtNodeList>(); })
      .Property(u"Count", u"integer",
                [](THtNodeList& l) { return static_cast<int32_t>(l.Nodes.size()); })
      .IndexedProperty(
          u"Items", u"THtNode", u"integer",
          [](THtNodeList& l, int32_t i) {
            if (i < 0 || i >= static_cast<int32_t>(l.Nodes.size()))
              throw EVariantError("List index out of bounds (" + std::to_string(i) + ")");
            // The handle is resolved on each access, and an object that is not a node comes back
            // as null.
            return NodeArg<THtNode>(ObjectOfHandle(l.Nodes[i]));
          },
          nullptr, TDefaultProperty::Yes)
      .Enumerator<TListEnumerator>();
  // Creating an XML node parses its argument, so malformed XML fails in the constructor.
  RegisterScriptClass<THtXMLNode, THtNode>(u"THtXMLNode", g)
      .Constructor(u"Create(XML: hstring)", [](u16string xml) { return ParseXmlDocument(xml); });
  RegisterScriptClass<THtmlNode, THtNode>(u"THtmlNode", g)
      .Constructor(u"Create()", [] { return std::make_unique<THtmlNode>(); })
      .ClassMethod(u"Parse(HTML: hstring): THtmlNode",
                   [](u16string html) { return ParseHtmlDocument(html); });
  // Timeout is in milliseconds. CaFile is not registered, so scripts cannot set the certificate
  // file through this class.
  RegisterScriptClass<THtInetClient>(u"THtInetClient", g)
      .Constructor(u"Create()", [] { return std::make_unique<THtInetClient>(); })
      .Method(u"Get(URL: string): string", &THtInetClient::Get)
      .Method(u"Post(URL: string; Data: string): string", &THtInetClient::Post)
      .Property(u"StatusCode", u"integer", [](THtInetClient& c) { return c.StatusCode; })
      .Property(u"LastError", u"string", [](THtInetClient& c) { return c.LastError; })
      .Field(u"Timeout", u"integer", &THtInetClient::TimeoutMs)
      .Field(u"ContentType", u"string", &THtInetClient::ContentType);
  RegisterLibraryRoutine(
      g,
      u"ObjecttoXML(O: TObject; ClassProp: boolean = false; Node: THtXMLNode = nil; "
      u"UpperCaseName: boolean = true): THtXMLNode",
      [](THtScriptParser& p, const TScriptFunc& f, TObject*, TSlot* args, int count,
         Variant& result) {
        TObject* object = VarToObjectChecked(HostArgument(f, args, count, 0));
        const bool classProps = HostArgument(f, args, count, 1).AsBoolean();
        // The target node is optional, so nil is accepted here, unlike for the object to be
        // written.
        auto* node = dynamic_cast<THtNode*>(VarToObject(HostArgument(f, args, count, 2)));
        const bool upperCase = HostArgument(f, args, count, 3).AsBoolean();
        std::unique_ptr<THtXMLNode> made;
        // A new root is named after the object's class and keeps that spelling, even when property
        // names are in upper case. A node that was passed in gets the elements added behind its
        // children and is itself the result.
        if (!node) {
          made = std::make_unique<THtXMLNode>();
          made->Name = object->ClassName();
          node = made.get();
        }
        PropertiesToXml(p, *object, *node, classProps, upperCase, 0);
        result = made ? ObjectToVar(p.CreateObject(std::move(made))) : ObjectToVar(node);
      },
      true);
  g.RegisterMagic(
      u"JQuery", 2,
      [](THtScriptParser& p, TSlot* args, int count, Variant& result) {
        if (count == 0)
          p.RuntimeError(u"Parameter count mismatch for function $");
        // Runs the variable's get hook before its value is read, so that a value supplied by the
        // hook is current.
        auto value = [&](int i) -> const Variant& {
          if (args[i].Var)
            args[i].Var->RunGetHook();
          return args[i].Get();
        };
        THtNode* root = nullptr;
        // With two or more arguments the first is the node to search below; with one, the script's
        // `document` variable takes its place.
        if (count >= 2) {
          root = dynamic_cast<THtNode*>(VarToObjectChecked(value(0)));
        } else {
          TExVariable* document = p.FindVariable(u"document", false, false);
          root = document ? dynamic_cast<THtNode*>(VarToObject(document->Value())) : nullptr;
          if (!root)
            p.RuntimeError(u"JQuery $() function is available only inside HTML document");
        }
        if (!root)
          p.RuntimeError(u"Object instance expected");
        auto list = std::make_unique<THtNodeList>();
        const Variant& query = value(count - 1);
        // An object as the query is not searched for but wrapped: a node gives a list of just that
        // node, and another object gives an empty list.
        if (query.Type() == varObject) {
          if (auto* node = dynamic_cast<THtNode*>(query.AsObject()))
            list->Nodes.push_back(node->Handle());
        } else {
          const auto steps = ParseSelector(query.ToText());
          std::vector<const THtNode*> found;
          // A blank query has no steps and gives an empty list.
          if (!steps.empty())
            Select(*root, steps, 0, found);
          for (const THtNode* n : found)
            list->Nodes.push_back(n->Handle());
        }
        result = ObjectToVar(p.CreateObject(std::move(list)));
      },
      u"function JQuery([Node: THtmlNode,] Query: string): THtNodeList");
  // Does the same as THtNode's LoadJSON without needing a node to call it on.
  RegisterFunction(g, u"JSONParse(s: string): THtNode",
                   [](u16string s) { return ParseJsonDocument(s); });
}

} // namespace qev::client
