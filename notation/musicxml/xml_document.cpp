/*
 * Reads XML through libxml2 in two ways: ParseXmlBytes and LoadXmlDocument build a whole tree,
 * while TXmlStream goes through a file or a block of memory element by element. Both ways take the
 * bytes as UTF-8, keep the same size limit and refuse external resources while they parse. After
 * opening a stream, call NextElement until it returns null, with Expand or Skip on an element as
 * needed, and then ask Failed whether that was an error or the plain end. The functions at the end
 * search a node's direct children and attributes, matching names without regard to case.
 */
#include "notation/musicxml/xml_document.h"

#include <fcntl.h>
#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file_io.h"

namespace vx {

namespace {

// While one of our documents is parsed every external resource is refused;
// other users of libxml2 in the process keep the loader they had.
thread_local bool ParsingScore = false;
// The loader in force before ours, fetched once by InstallSafeXmlLoader.
xmlExternalEntityLoader PreviousLoader = nullptr;

xmlParserInputPtr GuardedEntityLoader(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
  // Null refuses the resource. The flag belongs to one thread, so a score parsed here does not
  // stop another thread's parser from loading.
  if (ParsingScore || !PreviousLoader) return nullptr;
  return PreviousLoader(url, id, ctxt);
}

// No network, no DTD loading, no entity substitution, no XInclude; the
// parser's own limits on sizes and entity amplification stay on (no HUGE).
constexpr int kSafeParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;

// Messages show only the last part of a path: "scores/a.xml" becomes "a.xml".
std::string ShortName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A parser's message without its line break.
std::string MessageOf(const char* text, const char* fallback) {
  std::string what = text ? text : fallback;
  while (!what.empty() && (what.back() == '\n' || what.back() == ' ')) what.pop_back();
  return what;
}

// True for the blanks of XML.
bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The encoding the XML declaration at the start of the bytes names; empty
// when there is none.
std::string DeclaredEncoding(const char* data, size_t size) {
  std::string head(data, std::min<size_t>(size, 1024));
  // A UTF-8 byte order mark may stand before the declaration and would hide it from the next test.
  if (head.compare(0, 3, "\xEF\xBB\xBF") == 0) head.erase(0, 3);
  if (head.compare(0, 5, "<?xml") != 0 || head.size() < 6 || !IsXmlBlank(head[5])) return {};
  // Without a "?>" in these bytes find gives npos, and the minimum keeps the full length.
  head.resize(std::min(head.size(), head.find("?>")));
  size_t at = head.find("encoding");
  // The blank before the word shows that it is a name of its own. The text begins with "<?xml", so
  // at is above 0 here and at - 1 is a valid index.
  if (at == std::string::npos || !IsXmlBlank(head[at - 1])) return {};
  at += 8;
  while (at < head.size() && IsXmlBlank(head[at])) ++at;
  if (at >= head.size() || head[at] != '=') return {};
  ++at;
  while (at < head.size() && IsXmlBlank(head[at])) ++at;
  if (at >= head.size() || (head[at] != '"' && head[at] != '\'')) return {};
  // The closing quote must be of the same kind as the opening one: encoding = 'UTF-8' gives UTF-8,
  // while a value opened by ' and closed by " gives an empty name.
  const size_t end = head.find(head[at], at + 1);
  return end == std::string::npos ? std::string() : head.substr(at + 1, end - at - 1);
}

// The whole-document parse is told the bytes are UTF-8 and keeps to that
// after the declaration, but refuses a declared encoding it does not know;
// the stream ignores the declaration, so it checks the name first.
bool KnownEncodingName(const std::string& name) {
  for (const char* native : {"UTF-8", "UTF8", "UTF-16", "UTF16"})
    if (xmlStrcasecmp(reinterpret_cast<const xmlChar*>(name.c_str()), reinterpret_cast<const xmlChar*>(native)) == 0)
      return true;
  xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(name.c_str());
  if (!handler) return false;
  // The handler was wanted only as proof that the name is known, so it is released at once.
  xmlCharEncCloseFunc(handler);
  return true;
}

// Marks the thread's parse as a score's for as long as the parser runs.
struct TScoreParse {
  // The destructor lowers the flag on every way out of a function, early returns included. These
  // must not be nested, as the inner one's end would lower the flag for the outer one too.
  TScoreParse() { ParsingScore = true; }
  ~TScoreParse() { ParsingScore = false; }
};

}  // namespace

void InstallSafeXmlLoader() {
  static bool done = false;
  // A second run would fetch our own guard as the previous loader, and the guard would then call
  // itself without end.
  if (done) return;
  done = true;
  xmlInitParser();
  PreviousLoader = xmlGetExternalEntityLoader();
  xmlSetExternalEntityLoader(&GuardedEntityLoader);
}

TXmlDocPtr ParseXmlBytes(const char* data, size_t size, const std::string& name, std::string& Error) {
  InstallSafeXmlLoader();
  Error.clear();
  // Tested before the size is narrowed to int for the parser.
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
    // The error belongs to the context, so its line and text are copied into Error before the
    // context is freed.
    const xmlError* err = xmlCtxtGetLastError(ctxt);
    const std::string what = MessageOf(err ? err->message : nullptr, "not a well-formed XML file");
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

TXmlStream::~TXmlStream() {
  // The reader goes before the descriptor it reads from.
  if (Reader) xmlFreeTextReader(Reader);
  if (Fd >= 0) close(Fd);
}

bool TXmlStream::OpenFile(const std::string& fileName, std::string& Error) {
  Error.clear();
  Fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  // Only a regular file has a size that can be held against the limit. On failure Fd may stay
  // open; the destructor closes it.
  if (Fd < 0 || fstat(Fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    Error = ShortName(fileName) + ": the file cannot be read.";
    return false;
  }
  if (static_cast<uint64_t>(st.st_size) > kMaxXmlFileBytes) {
    Error = ShortName(fileName) + ": the file is too large to be a score.";
    return false;
  }
  return Start(fileName, Error);
}

bool TXmlStream::OpenBytes(const char* data, size_t size, const std::string& name, std::string& Error) {
  Error.clear();
  if (size > kMaxXmlFileBytes) {
    Error = ShortName(name) + ": the file is too large to be a score.";
    return false;
  }
  // Keeps the pointer and makes no copy, so the caller's bytes must outlive the stream.
  Data = data;
  Size = size;
  return Start(name, Error);
}

bool TXmlStream::Start(const std::string& name, std::string& Error) {
  InstallSafeXmlLoader();
  Name = ShortName(name);
  char head[1024];
  size_t headSize = 0;
  if (Fd >= 0) {
    // pread leaves the file's position at 0, so the parser still gets the first bytes. If it
    // fails, the head counts as empty, and the parser's own reading meets the error.
    const ssize_t n = pread(Fd, head, sizeof head, 0);
    headSize = n > 0 ? static_cast<size_t>(n) : 0;
  } else {
    headSize = std::min(Size, sizeof head);
    std::memcpy(head, Data, headSize);
  }
  const std::string encoding = DeclaredEncoding(head, headSize);
  if (!encoding.empty() && !KnownEncodingName(encoding)) {
    Error = Name + ", line 1: Unsupported encoding " + encoding;
    return false;
  }
  TScoreParse parse;
  // The bytes are taken as UTF-8, as ParseXmlBytes takes them.
  Reader = xmlReaderForIO(&ReadInput, nullptr, this, nullptr, "UTF-8", kSafeParseOptions | XML_PARSE_IGNORE_ENC);
  if (!Reader) {
    Error = Name + ": out of memory.";
    return false;
  }
  xmlTextReaderSetStructuredErrorHandler(Reader, &NoteError, this);
  return true;
}

// Called by the parser for more input: it returns the number of bytes given, 0 at the end and -1
// on failure. ReadFailed or TooLarge keeps the cause for Failed.
int TXmlStream::ReadInput(void* context, char* buffer, int length) {
  auto* s = static_cast<TXmlStream*>(context);
  if (length <= 0) return 0;
  if (s->Fd < 0) {
    // With Size 10, Offset 8 and a length of 4096 this gives 2 bytes, and the next call gives 0
    // for the end.
    const size_t n = std::min(s->Size - s->Offset, static_cast<size_t>(length));
    std::memcpy(buffer, s->Data + s->Offset, n);
    s->Offset += n;
    return static_cast<int>(n);
  }
  ssize_t n;
  // A read broken off by a signal before any byte came is tried again.
  do n = read(s->Fd, buffer, static_cast<size_t>(length));
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    s->ReadFailed = true;
    return -1;
  }
  s->Offset += static_cast<size_t>(n);
  // A file that grew past the limit while it was read.
  if (s->Offset > kMaxXmlFileBytes) {
    s->TooLarge = true;
    return -1;
  }
  return static_cast<int>(n);
}

void TXmlStream::NoteError(void* context, xmlErrorPtr error) {
  auto* s = static_cast<TXmlStream*>(context);
  // The first fatal error stays, as what follows is often only its consequence. A lesser error is
  // replaced by the next one.
  if (!error || s->Broken) return;
  s->ErrorLine = error->line;
  s->ErrorText = MessageOf(error->message, "not a well-formed XML file");
  // What ParseXmlBytes refuses (a document not well formed) is reported as
  // fatal; lesser errors (an entity only an unread DTD defines, a namespace
  // prefix never declared) are let through as it lets them through.
  if (error->level == XML_ERR_FATAL) s->Broken = true;
}

// Moves to the next start tag at whatever depth, the root being 0, and passes over text, comments
// and end tags. The node belongs to the reader and may be gone after the next move; its children
// are complete only after Expand.
xmlNode* TXmlStream::NextElement(int& depth) {
  if (!Reader || Ended) return nullptr;
  TScoreParse parse;
  while (true) {
    // After Skip the reader already stands on an unseen node; another read would lose it.
    const int r = Positioned ? 1 : xmlTextReaderRead(Reader);
    Positioned = false;
    if (r != 1 || Broken) {
      Ended = true;
      // The reader gives 0 at the end of the document and a negative number on an error.
      Broken = Broken || r < 0;
      return nullptr;
    }
    if (xmlTextReaderNodeType(Reader) != XML_READER_TYPE_ELEMENT) continue;
    depth = xmlTextReaderDepth(Reader);
    RootSeen = true;
    return xmlTextReaderCurrentNode(Reader);
  }
}

// Reads the current element to its end, so that its whole subtree can be searched. The nodes stay
// the reader's and last only until it moves on.
xmlNode* TXmlStream::Expand() {
  if (!Reader || Ended) return nullptr;
  TScoreParse parse;
  xmlNode* node = xmlTextReaderExpand(Reader);
  if (!node || Broken) {
    Ended = Broken = true;
    return nullptr;
  }
  return node;
}

void TXmlStream::Skip() {
  if (!Reader || Ended) return;
  TScoreParse parse;
  // Jumps over the element's subtree to the node after it, which may be text or an end tag, so
  // NextElement still checks its type.
  const int r = xmlTextReaderNext(Reader);
  if (r == 1 && !Broken) {
    Positioned = true;
  } else {
    Ended = true;
    Broken = Broken || r < 0;
  }
}

// Size and read failures are asked first: they cut off the input, so the parser may report a
// broken document as well, which would hide the real cause. RootSeen is raised by NextElement, so
// the answer means something only after that has run to its end.
bool TXmlStream::Failed(std::string& Error) const {
  if (TooLarge) {
    Error = Name + ": the file is too large to be a score.";
  } else if (ReadFailed) {
    Error = Name + ": the file cannot be read.";
  } else if (Broken) {
    // An empty file: the parser's complaint would not say so.
    if (Offset == 0)
      Error = Name + ", line 1: Document is empty";
    else
      Error = Name + ", line " + std::to_string(ErrorLine) + ": " +
              (ErrorText.empty() ? "not a well-formed XML file" : ErrorText);
  } else if (!RootSeen) {
    Error = Name + ": the file holds no XML element.";
  } else {
    return false;
  }
  return true;
}

bool XmlNameIs(const xmlNode* node, const char* name) {
  return node && node->type == XML_ELEMENT_NODE && node->name &&
         xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// Starts at the first child when after is null, otherwise just behind it. To go through all
// matches, pass the last result as after.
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

// An absent attribute and an empty one both give an empty string; HasXmlAttribute tells them
// apart.
std::string FindXmlAttribute(xmlNode* node, const char* name) {
  xmlAttr* a = FindAttr(node, name);
  if (!a) return {};
  std::string out;
  // The value hangs below the attribute as child nodes. Only text nodes count, so an entity
  // reference left unexpanded adds nothing.
  for (xmlNode* c = a->children; c; c = c->next)
    if (c->type == XML_TEXT_NODE && c->content) out += reinterpret_cast<const char*>(c->content);
  return out;
}

std::string FindXmlChildWithAttribute(xmlNode* node, const char* childName, const char* attributeName) {
  if (!node) return {};
  // The first child that has the attribute decides, even when its value is empty.
  for (xmlNode* c = node->children; c; c = c->next)
    if (XmlNameIs(c, childName) && HasXmlAttribute(c, attributeName)) return FindXmlAttribute(c, attributeName);
  return {};
}

std::string FindXmlChildByAttributeValue(xmlNode* node, const char* childName, const char* attributeName,
                                         const std::string& value) {
  if (!node) return {};
  // The attribute's value is compared exactly, case included, unlike the names.
  for (xmlNode* c = node->children; c; c = c->next)
    if (XmlNameIs(c, childName) && HasXmlAttribute(c, attributeName) && FindXmlAttribute(c, attributeName) == value)
      return value;
  return {};
}

std::string XmlNodeText(xmlNode* node) {
  std::string out;
  if (!node) return out;
  // Joins only the node's own text: <a>x<b>y</b>z</a> gives "xz" for a.
  for (xmlNode* c = node->children; c; c = c->next)
    if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
      out += reinterpret_cast<const char*>(c->content);
  return out;
}

// A null node or an absent child gives an empty string, as both helpers accept null.
std::string XmlChildText(xmlNode* node, const char* name) { return XmlNodeText(FindXmlChild(node, name)); }

}  // namespace vx
