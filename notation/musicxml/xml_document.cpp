#include "notation/musicxml/xml_document.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include "platform/file_io.h"

namespace vx {

namespace {

// While one of our documents is parsed every external resource is refused;
// other users of libxml2 in the process keep the loader they had.
thread_local bool ParsingScore = false;
xmlExternalEntityLoader PreviousLoader = nullptr;

xmlParserInputPtr GuardedEntityLoader(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
  if (ParsingScore || !PreviousLoader) return nullptr;
  return PreviousLoader(url, id, ctxt);
}

// No network, no DTD loading, no entity substitution, no XInclude; the
// parser's own limits on sizes and entity amplification stay on (no HUGE).
constexpr int kSafeParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;

std::string ShortName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void InstallSafeXmlLoader() {
  static bool done = false;
  if (done) return;
  done = true;
  xmlInitParser();
  PreviousLoader = xmlGetExternalEntityLoader();
  xmlSetExternalEntityLoader(&GuardedEntityLoader);
}

TXmlDocPtr ParseXmlBytes(const char* data, size_t size, const std::string& name, std::string& Error) {
  InstallSafeXmlLoader();
  Error.clear();
  if (size > kMaxXmlFileBytes) {
    Error = ShortName(name) + ": the file is too large to be a score.";
    return nullptr;
  }
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) {
    Error = ShortName(name) + ": out of memory.";
    return nullptr;
  }
  // Entities declared inside the file are neither loaded nor expanded.
  ctxt->replaceEntities = 0;
  ctxt->loadsubset = 0;
  ctxt->validate = 0;
  ParsingScore = true;
  xmlDoc* doc = xmlCtxtReadMemory(ctxt, data, static_cast<int>(size), nullptr, "UTF-8", kSafeParseOptions);
  ParsingScore = false;
  if (!doc || !ctxt->wellFormed) {
    const xmlError* err = xmlCtxtGetLastError(ctxt);
    std::string what = err && err->message ? err->message : "not a well-formed XML file";
    while (!what.empty() && (what.back() == '\n' || what.back() == ' ')) what.pop_back();
    Error = ShortName(name) + ", line " + std::to_string(err ? err->line : 0) + ": " + what;
    if (doc) xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  xmlFreeParserCtxt(ctxt);
  if (!xmlDocGetRootElement(doc)) {
    xmlFreeDoc(doc);
    Error = ShortName(name) + ": the file holds no XML element.";
    return nullptr;
  }
  return TXmlDocPtr(doc);
}

TXmlDocPtr LoadXmlDocument(const std::string& fileName, std::string& Error) {
  std::string bytes;
  const TFileRead r = ReadWholeFile(fileName, bytes, kMaxXmlFileBytes);
  if (r.TooLarge) {
    Error = ShortName(fileName) + ": the file is too large to be a score.";
    return nullptr;
  }
  if (!r.Ok()) {
    Error = ShortName(fileName) + ": the file cannot be read.";
    return nullptr;
  }
  return ParseXmlBytes(bytes.data(), bytes.size(), fileName, Error);
}

bool XmlNameIs(const xmlNode* node, const char* name) {
  return node && node->type == XML_ELEMENT_NODE && node->name &&
         xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

xmlNode* FindNextXmlChild(xmlNode* node, const char* name, xmlNode* after) {
  if (!node) return nullptr;
  for (xmlNode* c = after ? after->next : node->children; c; c = c->next)
    if (XmlNameIs(c, name)) return c;
  return nullptr;
}

xmlNode* FindXmlChild(xmlNode* node, const char* name) { return FindNextXmlChild(node, name, nullptr); }

namespace {
xmlAttr* FindAttr(xmlNode* node, const char* name) {
  if (!node || node->type != XML_ELEMENT_NODE) return nullptr;
  for (xmlAttr* a = node->properties; a; a = a->next)
    if (a->name && xmlStrcasecmp(a->name, reinterpret_cast<const xmlChar*>(name)) == 0) return a;
  return nullptr;
}
}  // namespace

bool HasXmlAttribute(xmlNode* node, const char* name) { return FindAttr(node, name) != nullptr; }

std::string FindXmlAttribute(xmlNode* node, const char* name) {
  xmlAttr* a = FindAttr(node, name);
  if (!a) return {};
  std::string out;
  for (xmlNode* c = a->children; c; c = c->next)
    if (c->type == XML_TEXT_NODE && c->content) out += reinterpret_cast<const char*>(c->content);
  return out;
}

std::string FindXmlChildWithAttribute(xmlNode* node, const char* childName, const char* attributeName) {
  if (!node) return {};
  for (xmlNode* c = node->children; c; c = c->next)
    if (XmlNameIs(c, childName) && HasXmlAttribute(c, attributeName)) return FindXmlAttribute(c, attributeName);
  return {};
}

std::string FindXmlChildByAttributeValue(xmlNode* node, const char* childName, const char* attributeName,
                                         const std::string& value) {
  if (!node) return {};
  for (xmlNode* c = node->children; c; c = c->next)
    if (XmlNameIs(c, childName) && HasXmlAttribute(c, attributeName) && FindXmlAttribute(c, attributeName) == value)
      return value;
  return {};
}

std::string XmlNodeText(xmlNode* node) {
  std::string out;
  if (!node) return out;
  for (xmlNode* c = node->children; c; c = c->next)
    if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
      out += reinterpret_cast<const char*>(c->content);
  return out;
}

std::string XmlChildText(xmlNode* node, const char* name) { return XmlNodeText(FindXmlChild(node, name)); }

}  // namespace vx
