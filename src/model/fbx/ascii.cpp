// ASCII FBX 7.x: "Name: value, value { children }", ';' comments, "*N { a: ... }" arrays.
#include "model/fbx/document.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace fbx {

namespace {

// Turns ASCII FBX text into a tree of Element records and picks the parser for a buffer by its
// first bytes. parseAscii loops over top-level nodes; readNode reads a name and its values, then
// either hands the braces to readChildren, which calls readNode again, or gathers an array through
// readArrayValues. One Lexer carries the position, the line count and the caller's error string
// through all of these, so a false return means the error text is already set, except in
// parseNumber, which leaves the wording to its caller. The version is settled last, because the
// tree must exist before its header record can override the leading comment.
struct Lexer {
    const char* data;
    size_t size;
    size_t pos = 0;
    int line = 1;
    std::string* error;

    bool fail(const std::string& what) {
        *error = what + " at line " + std::to_string(line);
        return false;
    }
    bool atEnd() const { return pos >= size; }
    char peek() const { return pos < size ? data[pos] : '\0'; }

    void skipSpace() {
        while (pos < size) {
            const char c = data[pos];
            if (c == '\n') {
                ++line, ++pos;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++pos;
            } else if (c == ';') {
                while (pos < size && data[pos] != '\n') ++pos;
            } else {
                break;
            }
        }
    }
};

// The colon is left out so that a name stops in front of it. '#' is let in so that "1.#INF"
// arrives at parseNumber as one word.
bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '|' ||
           c == '-' || c == '+' || c == '.' || c == '#';
}

// A quoted string with &quot; &cr; &lf; decoded; pos is on the opening quote.
bool readString(Lexer& lx, std::string& out) {
    ++lx.pos;
    out.clear();
    while (true) {
        if (lx.atEnd()) return lx.fail("Unterminated string");
        const char c = lx.data[lx.pos];
        if (c == '"') break;
        // Strings may span lines, so newlines are counted here too; otherwise later errors and the
        // line test in readNode would use a stale number.
        if (c == '\n') ++lx.line;
        if (c == '&') {
            const char* at = lx.data + lx.pos;
            const size_t left = lx.size - lx.pos;
            if (left >= 6 && std::memcmp(at, "&quot;", 6) == 0) {
                out += '"', lx.pos += 6;
                continue;
            }
            if (left >= 4 && std::memcmp(at, "&cr;", 4) == 0) {
                out += '\r', lx.pos += 4;
                continue;
            }
            if (left >= 4 && std::memcmp(at, "&lf;", 4) == 0) {
                out += '\n', lx.pos += 4;
                continue;
            }
        }
        // An '&' that starts none of the three entities is kept as it stands, so "&amp;" comes out
        // unchanged.
        out += c;
        ++lx.pos;
    }
    ++lx.pos;
    return true;
}

// Leaves out empty and pos unmoved when the first character is no word character. Callers test for
// that, since a loop that went on would never advance.
void readWord(Lexer& lx, std::string& out) {
    const size_t start = lx.pos;
    while (lx.pos < lx.size && isWordChar(lx.data[lx.pos])) ++lx.pos;
    out.assign(lx.data + start, lx.pos - start);
}

// Numbers: integers stay exact; anything with a point, an exponent or a nan/inf spelling is a double.
bool parseNumber(const std::string& word, Property& p) {
    if (word.empty()) return false;
    const char* first = word.data();
    const char* last = first + word.size();
    // The letters also match plain words such as "Line"; those fail in from_chars below and have
    // no '#', so they are rejected there.
    const bool floating = word.find_first_of(".eEnNiI") != std::string::npos;
    if (!floating) {
        int64_t v = 0;
        // from_chars takes a leading '-' but not a '+', so the plus is stepped over first.
        const char* begin = first + (*first == '+' ? 1 : 0);
        auto [ptr, ec] = std::from_chars(begin, last, v);
        // The whole word must be used up. An integer beyond int64 fails here too and is not
        // retried as a double; readNode then keeps it as text, while readArrayValues reports an
        // error.
        if (ec != std::errc() || ptr != last) return false;
        p.type = 'L';
        p.integer = v;
        p.number = static_cast<double>(v);
        return true;
    }
    double v = 0;
    const char* begin = first + (*first == '+' ? 1 : 0);
    auto [ptr, ec] = std::from_chars(begin, last, v);
    // from_chars leaves v untouched when the value is out of range, so "1e-400" is accepted with v
    // still 0.
    if (ptr != last || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
        // Spellings such as "1.#INF" or "-1.#IND" from older writers.
        if (word.find('#') == std::string::npos) return false;
        // For "1.#INF" from_chars stops at the '#', so ptr differs from last and the word is
        // searched instead. The sign is applied afterwards, which makes "-1.#INF" negative
        // infinity.
        v = word.find("INF") != std::string::npos ? std::numeric_limits<double>::infinity()
                                                  : std::numeric_limits<double>::quiet_NaN();
        if (word[0] == '-') v = -v;
    }
    p.type = 'D';
    p.number = v;
    p.integer = saturatingInteger(v);
    return true;
}

// The values of an "a:" node inside "*N { }": straight into one array property.
bool readArrayValues(Lexer& lx, Property& array) {
    std::vector<int64_t> ints;
    std::vector<double> reals;
    bool floating = false;
    std::string word;
    while (true) {
        lx.skipSpace();
        // Reaching the brace here covers both an empty list and a trailing comma. The brace is
        // left for readNode to consume.
        if (lx.atEnd() || lx.peek() == '}') break;
        readWord(lx, word);
        if (word.empty()) return lx.fail("Unexpected character in array");
        Property p;
        if (!parseNumber(word, p)) return lx.fail("Bad number '" + word.substr(0, 32) + "' in array");
        // The first double moves the integers read so far across. For "1,2,2.5,3", ints holds 1
        // and 2, reals starts as 1.0 and 2.0, then takes 2.5, and the later 3 goes in as 3.0
        // because parseNumber fills number for integers as well.
        if (p.type == 'D' && !floating) {
            floating = true;
            reals.assign(ints.begin(), ints.end());
        }
        if (floating) reals.push_back(p.number);
        else ints.push_back(p.integer);
        lx.skipSpace();
        if (lx.peek() == ',') ++lx.pos;
        else break;
    }
    if (floating) {
        // The lower-case codes are the array types that Property::isArray knows. With packed left
        // null, ArrayReader takes the elements from these vectors.
        array.type = 'd';
        array.numbers = std::move(reals);
    } else {
        array.type = 'l';
        array.integers = std::move(ints);
    }
    return true;
}

bool readNode(Lexer& lx, Element& node, int depth);

// Children up to the closing brace.
bool readChildren(Lexer& lx, Element& node, int depth) {
    // Top-level nodes have depth 1 and a node passes its own depth in, so a node at depth 64 may
    // hold values or an array but no child list. This bounds the recursion between readNode and
    // readChildren.
    if (depth >= kMaxDepth) return lx.fail("Nodes nested too deeply");
    while (true) {
        lx.skipSpace();
        if (lx.atEnd()) return lx.fail("Missing '}' for '" + node.name.substr(0, 64) + "'");
        if (lx.peek() == '}') {
            ++lx.pos;
            return true;
        }
        Element child;
        if (!readNode(lx, child, depth + 1)) return false;
        node.children.push_back(std::move(child));
    }
}

// NAME ':' [values] ['{' children '}']; pos is on the name.
bool readNode(Lexer& lx, Element& node, int depth) {
    if (lx.peek() == '"') {
        if (!readString(lx, node.name)) return false;
    } else {
        readWord(lx, node.name);
        // A stray '}' at the top level ends up here, as it can start neither a word nor a string.
        if (node.name.empty()) return lx.fail("Unexpected character '" + std::string(1, lx.peek()) + "'");
    }
    lx.skipSpace();
    if (lx.peek() != ':') return lx.fail("Expected ':' after '" + node.name.substr(0, 64) + "'");
    ++lx.pos;
    bool arrayCount = false;
    // Taken after the colon, so values are compared with the line the colon is on.
    const int nameLine = lx.line;
    lx.skipSpace();
    const bool leadingComma = lx.peek() == ',';  // "Content: , ..." in some writers
    if (leadingComma) ++lx.pos;
    // Values end where no comma follows; a newline alone never ends them, a name does.
    std::string word;
    while (true) {
        lx.skipSpace();
        if (lx.atEnd() || lx.peek() == '{' || lx.peek() == '}') break;
        // A value list is on the node's line or continued after a comma; a word on a later line
        // without a comma before it is the next node.
        if (lx.line != nameLine && node.properties.empty() && !leadingComma) break;
        Property p;
        if (lx.peek() == '"') {
            p.type = 'S';
            if (!readString(lx, p.text)) return false;
        } else if (lx.peek() == '*') {
            ++lx.pos;
            readWord(lx, word);
            // An empty word after '*' fails parseNumber, so a bare star is an error and not a
            // count of zero.
            if (!parseNumber(word, p) || p.type != 'L') return lx.fail("Bad array count");
            arrayCount = true;
        } else {
            readWord(lx, word);
            if (word.empty()) return lx.fail("Unexpected character '" + std::string(1, lx.peek()) + "'");
            // Unquoted words that are no number, such as a lone letter flag, become strings.
            if (!parseNumber(word, p)) {
                p.type = 'S';
                p.text = word;
            }
        }
        // The count is not kept as a value. It only marks that the braces hold array elements
        // instead of child nodes.
        if (!arrayCount || p.type != 'L' || !node.properties.empty()) node.properties.push_back(std::move(p));
        lx.skipSpace();
        if (lx.peek() == ',') {
            ++lx.pos;
            continue;
        }
        break;
    }
    if (lx.peek() != '{') return true;
    ++lx.pos;
    if (!arrayCount) return readChildren(lx, node, depth);
    // "*N { a: v, v, ... }": the values become the node's one array property.
    Property array;
    // Preset so that "*0 { }", which has no "a:" at all, still gives an empty integer array and
    // not a property without a type.
    array.type = 'l';
    while (true) {
        lx.skipSpace();
        if (lx.atEnd()) return lx.fail("Missing '}' for array '" + node.name.substr(0, 64) + "'");
        if (lx.peek() == '}') {
            ++lx.pos;
            break;
        }
        readWord(lx, word);
        lx.skipSpace();
        if (word != "a" || lx.peek() != ':') return lx.fail("Expected 'a:' in array '" + node.name.substr(0, 64) + "'");
        ++lx.pos;
        if (!readArrayValues(lx, array)) return false;
    }
    node.properties.clear();
    node.properties.push_back(std::move(array));
    return true;
}

// "; FBX 7.4.0 project file" in the leading comments.
int32_t versionFromComment(const char* data, size_t size) {
    const char* end = data + size;
    const char* p = data;
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == ';' || *p == '\xEF' ||
                       *p == '\xBB' || *p == '\xBF'))
        ++p;
    // Returns 0 for "no version found", which parseAscii tests after the header record has had its
    // chance.
    if (end - p < 4 || std::memcmp(p, "FBX ", 4) != 0) return 0;
    p += 4;
    int parts[3] = {0, 0, 0};
    for (int i = 0; i < 3 && p < end; ++i) {
        auto [ptr, ec] = std::from_chars(p, end, parts[i]);
        // Each part must be one digit, or the sum below would carry into its neighbour: "7.4.0"
        // gives 7000 + 400 + 0 = 7400.
        if (ec != std::errc() || parts[i] < 0 || parts[i] > 9) return 0;
        p = ptr;
        if (i < 2) {
            if (p >= end || *p != '.') return 0;
            ++p;
        }
    }
    return parts[0] * 1000 + parts[1] * 100 + parts[2] * 10;
}

}  // namespace

bool parseAscii(const uint8_t* bytes, size_t size, Document& doc, std::string& error) {
    const char* data = reinterpret_cast<const char*>(bytes);
    // Resets the caller's document first, so a failed parse can leave only the nodes read before
    // the error.
    doc = Document{};
    Lexer lx{data, size, 0, 1, &error};
    // skipSpace does not know the byte order mark, so it has to be stepped over before the first
    // node.
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) lx.pos = 3;
    while (true) {
        lx.skipSpace();
        if (lx.atEnd()) break;
        Element node;
        if (!readNode(lx, node, 1)) return false;
        doc.root.children.push_back(std::move(node));
    }
    if (doc.root.children.empty()) {
        error = size == 0 ? "The file is empty" : "The file holds no FBX nodes";
        return false;
    }
    int32_t version = versionFromComment(data, size);
    // The header record wins over the comment when it holds a number; otherwise the comment's
    // version stands.
    if (const Element* header = doc.root.child("FBXHeaderExtension")) {
        if (const Element* v = header->child("FBXVersion"); v && !v->properties.empty() && v->properties[0].isNumber())
            version = static_cast<int32_t>(v->properties[0].integer);
    }
    if (version == 0) {
        error = "The file has no FBX version";
        return false;
    }
    if (version < 7000 || version > 7700) {
        error = "FBX version " + std::to_string(version) + " is not supported (only FBX 7.x files can be read)";
        return false;
    }
    doc.version = version;
    doc.binary = false;
    return true;
}

bool parseDocument(const uint8_t* data, size_t size, Document& doc, std::string& error) {
    if (size == 0) {
        error = "The file is empty";
        return false;
    }
    // Only 18 characters are compared here, so a damaged binary header gets parseBinary's message
    // and not a syntax error from the text parser.
    if (size >= 18 && std::memcmp(data, "Kaydara FBX Binary", 18) == 0) return parseBinary(data, size, doc, error);
    return parseAscii(data, size, doc, error);
}

// A linear search that returns the first of several children with the same name, or null. The
// pointer refers into the child list, so changing that list can invalidate it.
const Element* Element::child(const char* childName) const {
    for (const auto& c : children)
        if (c.name == childName) return &c;
    return nullptr;
}

}  // namespace fbx
