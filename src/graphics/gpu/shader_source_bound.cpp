// The preprocessed-size bound. A function-like macro's expansion is linear in its arguments'
// sizes (each argument is copied some number of times), so every macro gets a form: a constant
// plus one factor per parameter, computed once from its body. Nested calls then cost a few
// multiplications instead of the expansion itself.
#include "graphics/gpu/shader_source_bound.h"

#include "platform/platform.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace gpu {
namespace {

struct Token {
    std::string_view text;
    bool identifier = false;
};

struct Macro {
    bool functionLike = false;
    std::vector<std::string_view> params;  // "__VA_ARGS__" for "..."
    std::vector<Token> body;
};

// Constant first, then one factor per parameter of the macro whose body is being measured.
using Form = std::vector<uint64_t>;

bool identifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool identifierPart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The source as the preprocessor's lines see it: continuations joined, each comment one space.
std::vector<std::string> logicalLines(std::string_view source) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        const char next = i + 1 < source.size() ? source[i + 1] : '\0';
        if (c == '\\' && (next == '\n' || (next == '\r' && i + 2 < source.size() && source[i + 2] == '\n'))) {
            i += next == '\n' ? 1 : 2;
        } else if (c == '/' && next == '/') {
            while (i + 1 < source.size() && source[i + 1] != '\n') ++i;
        } else if (c == '/' && next == '*') {
            const size_t end = source.find("*/", i + 2);
            i = end == std::string_view::npos ? source.size() : end + 1;
            lines.back() += ' ';
        } else if (c == '"') {
            const size_t end = source.find_first_of("\"\n", i + 1);
            const size_t stop = end == std::string_view::npos ? source.size() : source[end] == '"' ? end + 1 : end;
            lines.back().append(source.substr(i, stop - i));
            i = stop - 1;
        } else if (c == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

std::vector<Token> tokenize(std::string_view line) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        size_t end = i + 1;
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (identifierStart(c)) {
            while (end < line.size() && identifierPart(line[end])) ++end;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            while (end < line.size() && (identifierPart(line[end]) || line[end] == '.')) ++end;
        } else if (c == '"') {
            end = std::min(line.size(), line.find('"', i + 1) + 1);
            if (end == 0) end = line.size();
        } else if (c == '#' && end < line.size() && line[end] == '#') {
            ++end;
        }
        tokens.push_back({line.substr(i, end - i), identifierStart(c)});
        i = end;
    }
    return tokens;
}

class Bound {
public:
    explicit Bound(uint64_t limit) : cap_(limit + 1) {}

    // Walks the source in order, so that each use sees the macros defined above it.
    uint64_t measure(const std::vector<std::string>& lines) {
        std::vector<Token> text;  // ordinary lines since the last directive: a call may span lines
        for (const std::string& line : lines) {
            std::vector<Token> tokens = tokenize(line);
            if (tokens.empty()) continue;
            if (tokens[0].text != "#") {
                text.insert(text.end(), tokens.begin(), tokens.end());
                continue;
            }
            total_ = add(total_, evaluate(text, 0, text.size(), nullptr)[0]);
            text.clear();
            directive(line, tokens);
            if (total_ >= cap_ || steps_ > kMaxSteps) return cap_;
        }
        total_ = add(total_, evaluate(text, 0, text.size(), nullptr)[0]);
        return steps_ > kMaxSteps ? cap_ : std::min(total_, cap_);
    }

private:
    // A source whose measuring takes longer than this is refused as well.
    static constexpr uint64_t kMaxSteps = 50'000'000;

    uint64_t add(uint64_t a, uint64_t b) const { return std::min(cap_, a + b); }
    uint64_t multiply(uint64_t a, uint64_t b) const {
        if (a == 0 || b == 0) return 0;
        return a > cap_ / b ? cap_ : std::min(cap_, a * b);
    }

    void directive(const std::string& line, const std::vector<Token>& tokens) {
        if (tokens.size() < 2) return;
        const std::string_view name = tokens[1].text;
        if ((name == "define" || name == "undef") && tokens.size() >= 3 && tokens[2].identifier) {
            forms_.clear();
            largestObject_ = kUnknown;
            if (name == "undef") {
                macros_.erase(tokens[2].text);
                return;
            }
            Macro macro;
            size_t bodyStart = 3;
            // Function-like only when the parenthesis touches the name.
            const size_t after = size_t(tokens[2].text.data() - line.data()) + tokens[2].text.size();
            if (after < line.size() && line[after] == '(') {
                macro.functionLike = true;
                for (bodyStart = 4; bodyStart < tokens.size() && tokens[bodyStart].text != ")"; ++bodyStart) {
                    if (tokens[bodyStart].identifier) macro.params.push_back(tokens[bodyStart].text);
                    else if (tokens[bodyStart].text == ".") {
                        if (macro.params.empty() || macro.params.back() != "__VA_ARGS__")
                            macro.params.push_back("__VA_ARGS__");
                    }
                }
                ++bodyStart;
            }
            if (bodyStart < tokens.size()) macro.body.assign(tokens.begin() + long(bodyStart), tokens.end());
            macros_[tokens[2].text] = std::move(macro);
        } else if (name == "if" || name == "elif") {
            // Conditions are macro-expanded too.
            total_ = add(total_, evaluate(tokens, 2, tokens.size(), nullptr)[0]);
        }
    }

    // The size of tokens [begin, end) as a form over the parameters of `context` (none at the
    // top level).
    Form evaluate(const std::vector<Token>& tokens, size_t begin, size_t end, const Macro* context) {
        Form result(1 + (context ? context->params.size() : 0), 0);
        for (size_t i = begin; i < end; ++i) {
            if (++steps_ > kMaxSteps) return result;
            const Token& token = tokens[i];
            if (token.text == "##") {
                // The pasted token may name any macro.
                result[0] = add(result[0], largestObjectMacro());
                continue;
            }
            if (context && token.identifier) {
                const auto param = std::find(context->params.begin(), context->params.end(), token.text);
                if (param != context->params.end()) {
                    const size_t index = size_t(param - context->params.begin());
                    result[1 + index] = add(result[1 + index], 1);
                    continue;
                }
            }
            const std::string_view callee = token.identifier ? expandsTo(token.text) : std::string_view{};
            const Macro* macro = callee.empty() ? nullptr : &macros_.at(callee);
            if (!macro) {
                result[0] = add(result[0], 1);
            } else if (!macro->functionLike) {
                result[0] = add(result[0], formOf(callee)[0]);
            } else if (i + 1 < end && tokens[i + 1].text == "(") {
                i = call(tokens, i + 1, end, context, callee, result);
            } else {
                result[0] = add(result[0], 1);  // a function-like name without arguments stays itself
            }
        }
        return result;
    }

    // The arguments from the parenthesis at `open` through its match; adds the call's size to
    // result and returns the index of the closing parenthesis.
    size_t call(const std::vector<Token>& tokens, size_t open, size_t end, const Macro* context,
                std::string_view callee, Form& result) {
        std::vector<Form> arguments;
        size_t depth = 0, argumentStart = open + 1, i = open;
        for (; i < end; ++i) {
            const std::string_view t = tokens[i].text;
            if (t == "(") {
                ++depth;
            } else if (t == ")" || (t == "," && depth == 1)) {
                if (t == ")" && --depth != 0) continue;
                arguments.push_back(evaluate(tokens, argumentStart, i, context));
                argumentStart = i + 1;
                if (t == ")") break;
            }
        }
        const Form form = formOf(callee);
        const size_t params = form.size() - 1;
        result[0] = add(result[0], form[0]);
        for (size_t a = 0; a < arguments.size() && params > 0; ++a) {
            // Extra arguments of a variadic macro all land in its last parameter.
            const uint64_t factor = form[1 + std::min(a, params - 1)];
            for (size_t k = 0; k < result.size(); ++k) result[k] = add(result[k], multiply(factor, arguments[a][k]));
        }
        return std::min(i, end - 1);
    }

    // The macro a name expands to, following object-like aliases (#define G F) so that a call
    // through an alias counts; empty when the name is no macro or is being measured already.
    std::string_view expandsTo(std::string_view name) const {
        std::string_view current = name;
        for (int hop = 0; hop < 32; ++hop) {
            const auto found = macros_.find(current);
            if (found == macros_.end() || measuring_.count(current)) return hop == 0 ? std::string_view{} : current;
            const Macro& macro = found->second;
            if (macro.functionLike || macro.body.size() != 1 || !macro.body[0].identifier) return current;
            const auto target = macros_.find(macro.body[0].text);
            if (target == macros_.end() || !target->second.functionLike || measuring_.count(target->first))
                return current;
            current = target->first;
        }
        return current;
    }

    Form formOf(std::string_view name) {
        if (const auto found = forms_.find(name); found != forms_.end()) return found->second;
        const Macro& macro = macros_.at(name);
        measuring_.insert(name);
        Form form = evaluate(macro.body, 0, macro.body.size(), &macro);
        measuring_.erase(name);
        forms_[name] = form;
        return form;
    }

    uint64_t largestObjectMacro() {
        if (largestObject_ != kUnknown) return largestObject_;
        largestObject_ = 1;  // also what a paste costs while this is being worked out
        uint64_t largest = 1;
        for (const auto& [name, macro] : macros_)
            if (!macro.functionLike && !measuring_.count(name)) largest = std::max(largest, formOf(name)[0]);
        largestObject_ = largest;
        return largest;
    }

    static constexpr uint64_t kUnknown = ~uint64_t{0};
    const uint64_t cap_;
    uint64_t total_ = 0, steps_ = 0;
    uint64_t largestObject_ = kUnknown;
    std::unordered_map<std::string_view, Macro> macros_;
    std::unordered_map<std::string_view, Form> forms_;
    std::unordered_set<std::string_view> measuring_;
};

// The bound depends on the text alone, and start-up reads each of a few files once per stage and
// program: a text found within the bound is not measured again. Only the latest few are kept.
constexpr size_t kRememberedSources = 8;
thread_local std::vector<std::string> sourcesWithinBound;

bool withinBoundBefore(const std::string& source) {
    return std::find(sourcesWithinBound.begin(), sourcesWithinBound.end(), source) != sourcesWithinBound.end();
}

void rememberWithinBound(const std::string& source) {
    if (sourcesWithinBound.size() == kRememberedSources) sourcesWithinBound.erase(sourcesWithinBound.begin());
    sourcesWithinBound.push_back(source);
}

}  // namespace

uint64_t preprocessedTokenBound(std::string_view source, uint64_t limit) {
    const std::vector<std::string> lines = logicalLines(source);
    return Bound(limit).measure(lines);
}

Status readBoundedShaderSource(const std::wstring& path, std::string& out) {
    std::string reason;
    if (const Status status = platform::readWholeFile(platform::toUtf8(path), out, reason); failed(status)) {
        platform::printError(L"Shader source \"" + path + L"\" cannot be read: " + platform::fromUtf8(reason));
        return status;
    }
    // Editors may start a UTF-8 file with a byte-order mark, which neither compiler reads.
    if (out.compare(0, 3, "\xEF\xBB\xBF") == 0) out.erase(0, 3);
    if (out.size() > kMaxShaderSourceBytes) {
        platform::printError(path + L": " + std::to_wstring(out.size()) + L" bytes; shader sources over " +
                             std::to_wstring(kMaxShaderSourceBytes) + L" bytes are not compiled");
        return kStatusFail;
    }
    if (withinBoundBefore(out)) return kStatusOk;
    if (preprocessedTokenBound(out, kMaxPreprocessedTokens) > kMaxPreprocessedTokens) {
        platform::printError(path + L": its macros may expand to more than " + std::to_wstring(kMaxPreprocessedTokens) +
                             L" tokens; not compiled (macros that repeat each other?)");
        return kStatusFail;
    }
    rememberWithinBound(out);
    return kStatusOk;
}

}  // namespace gpu
