#pragma once
// MusicXML documents read through libxml2 the safe way: a DOCTYPE is
// accepted, but no DTD, external entity or network resource is ever loaded
// and entity references are not expanded, so a file can reach nothing but
// its own bytes. A document is parsed whole (a tree) or streamed (one
// element's subtree at a time, for large scores). Searches compare element
// and attribute names without regard to case.
#include <libxml/tree.h>
#include <libxml/xmlreader.h>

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

// A document read in document order without holding it whole: the same
// parser, options and safety as ParseXmlBytes, and the same messages (file
// and line) on a malformed document. Elements are visited as they start; the
// caller expands the ones it wants whole and skips the rest, and the stream
// frees what lies behind it.
class TXmlStream {
 public:
  TXmlStream() = default;
  ~TXmlStream();
  TXmlStream(const TXmlStream&) = delete;
  TXmlStream& operator=(const TXmlStream&) = delete;

  // A file, read as the parser asks for it (larger than kMaxXmlFileBytes is
  // refused), or bytes in memory, which must outlive the stream (not copied;
  // name is used in messages only). False with Error when it cannot start.
  bool OpenFile(const std::string& fileName, std::string& Error);
  bool OpenBytes(const char* data, size_t size, const std::string& name, std::string& Error);

  // The next element in document order as it starts (name and attributes
  // read, content not yet) and its depth (0 for the root); nil at the end
  // of the document or on an error (see Failed).
  xmlNode* NextElement(int& depth);
  // The whole subtree of the element NextElement gave, valid until the
  // stream moves on; nil on an error.
  xmlNode* Expand();
  // Moves past the content of the element NextElement gave.
  void Skip();
  // True with Error (naming the file and line) when the document is not
  // well formed, cannot be read or holds no element.
  bool Failed(std::string& Error) const;

 private:
  bool Start(const std::string& name, std::string& Error);
  static int ReadInput(void* context, char* buffer, int length);
  static void NoteError(void* context, xmlErrorPtr error);

  xmlTextReaderPtr Reader = nullptr;
  std::string Name;
  int Fd = -1;
  const char* Data = nullptr;
  size_t Size = 0, Offset = 0;
  bool ReadFailed = false, TooLarge = false;
  bool Broken = false;      // the parser found the document not well formed
  bool Positioned = false;  // the reader stands on a node not yet looked at
  bool RootSeen = false, Ended = false;
  int ErrorLine = 0;
  std::string ErrorText;
};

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
