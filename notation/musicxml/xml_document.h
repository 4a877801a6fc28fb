#pragma once
// MusicXML documents read through libxml2 the safe way: a DOCTYPE is
// accepted, but no DTD, external entity or network resource is ever loaded
// and entity references are not expanded, so a file can reach nothing but
// its own bytes. Searches compare element and attribute names without regard
// to case.
#include <libxml/tree.h>

#include <memory>
#include <string>

namespace vx {

struct TXmlDocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using TXmlDocPtr = std::unique_ptr<xmlDoc, TXmlDocFree>;

// Files larger than this are refused before parsing.
constexpr size_t kMaxXmlFileBytes = 64u * 1024 * 1024;

// Parses a file; nil with Error naming the file and the line on failure.
TXmlDocPtr LoadXmlDocument(const std::string& fileName, std::string& Error);
// Parses bytes in memory (name is used in messages only).
TXmlDocPtr ParseXmlBytes(const char* data, size_t size, const std::string& name, std::string& Error);

// Installs the entity loader that refuses everything while a score is
// parsed (idempotent; done by every load).
void InstallSafeXmlLoader();

xmlNode* FindXmlChild(xmlNode* node, const char* name);
xmlNode* FindNextXmlChild(xmlNode* node, const char* name, xmlNode* after);
// The attribute's value; empty when absent.
std::string FindXmlAttribute(xmlNode* node, const char* name);
bool HasXmlAttribute(xmlNode* node, const char* name);
std::string FindXmlChildWithAttribute(xmlNode* node, const char* childName, const char* attributeName);
std::string FindXmlChildByAttributeValue(xmlNode* node, const char* childName, const char* attributeName,
                                         const std::string& value);
// The element's own text (text and CDATA children, entity references left out).
std::string XmlNodeText(xmlNode* node);
// The text of the first child of that name; empty when there is none.
std::string XmlChildText(xmlNode* node, const char* name);
bool XmlNameIs(const xmlNode* node, const char* name);

}  // namespace vx
