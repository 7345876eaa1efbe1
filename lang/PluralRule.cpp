/*
 * Reads the plural expression of a catalog header into a tree of nodes and evaluates that tree for
 * a count. FromHeader cuts the two fields out of the text, Parser builds the tree by recursive
 * descent, and FormFor walks it. A null node means failure throughout the parser and is passed up,
 * so a malformed expression yields no rule rather than part of one. Finished nodes are constant
 * and shared, so copies of a rule can use the same tree.
 */
#include "lang/PluralRule.h"

#include <cctype>
#include <string>
#include <utility>

namespace lang {

// Not uses a; Binary uses a and b; Choose uses a as the test, b when it is nonzero and c
// otherwise. The default node is the number 0.
struct PluralRule::Node {
    enum class Op { Number, N, Not, Binary, Choose };
    Op op = Op::Number;
    // Views the parser's static operator table, not the header, so the tree may outlive the text
    // it was read from.
    std::string_view binary;  // "||", "==", "%", ...
    std::uint64_t value = 0;
    std::shared_ptr<const Node> a, b, c;

    [[nodiscard]] std::uint64_t Evaluate(std::uint64_t n) const {
        switch (op) {
            case Op::Number: return value;
            case Op::N: return n;
            case Op::Not: return a->Evaluate(n) == 0 ? 1 : 0;
            case Op::Choose: return a->Evaluate(n) != 0 ? b->Evaluate(n) : c->Evaluate(n);
            case Op::Binary: break;
        }
        const std::uint64_t x = a->Evaluate(n);
        // The logical operators come before y is computed, so the right side is evaluated only
        // when the left has not settled the result, as in C.
        if (binary == "||") return x != 0 || b->Evaluate(n) != 0;
        if (binary == "&&") return x != 0 && b->Evaluate(n) != 0;
        const std::uint64_t y = b->Evaluate(n);
        if (binary == "==") return x == y;
        if (binary == "!=") return x != y;
        if (binary == "<") return x < y;
        if (binary == ">") return x > y;
        if (binary == "<=") return x <= y;
        if (binary == ">=") return x >= y;
        if (binary == "+") return x + y;
        if (binary == "-") return x - y;
        if (binary == "*") return x * y;
        // Division and remainder by zero give 0, because the expression comes from a data file and
        // must not stop the program.
        if (binary == "/") return y == 0 ? 0 : x / y;
        if (binary == "%") return y == 0 ? 0 : x % y;
        return 0;
    }
};

namespace {

using Node = PluralRule::Node;
using NodePtr = std::shared_ptr<const Node>;

NodePtr Make(Node::Op op, NodePtr a = nullptr, NodePtr b = nullptr, NodePtr c = nullptr,
             std::string_view binary = {}) {
    auto node = std::make_shared<Node>();
    node->op = op;
    node->binary = binary;
    node->a = std::move(a);
    node->b = std::move(b);
    node->c = std::move(c);
    return node;
}

// Precedence climbing over the operators C gives the expression, lowest first.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    NodePtr Whole() {
        NodePtr node = Conditional();
        Skip();
        // Text left over after a complete expression makes the whole unreadable: "n 1" gives null.
        return at_ == text_.size() ? node : nullptr;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    int depth_ = 0;

    void Skip() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    bool Take(std::string_view token) {
        Skip();
        if (text_.substr(at_).starts_with(token)) {
            at_ += token.size();
            return true;
        }
        return false;
    }

    NodePtr Conditional() {
        // Conditional and Unary share this depth, so a pair of parentheses costs two steps. The
        // limit keeps a deeply nested header from exhausting the stack. The early returns may
        // leave the count raised, since a null ends the parse anyway.
        if (++depth_ > 64) return nullptr;
        NodePtr test = Binary(0);
        if (test && Take("?")) {
            NodePtr yes = Conditional();
            if (!yes || !Take(":")) return nullptr;
            // Recursing for the last branch makes the operator group to the right: "a ? 0 : b ? 1
            // : 2" reads as "a ? 0 : (b ? 1 : 2)".
            NodePtr no = Conditional();
            if (!no) return nullptr;
            test = Make(Node::Op::Choose, test, yes, no);
        }
        --depth_;
        return test;
    }

    NodePtr Binary(std::size_t level) {
        static constexpr std::string_view kLevels[][4] = {
            {"||"}, {"&&"}, {"==", "!="}, {"<=", ">=", "<", ">"}, {"+", "-"}, {"*", "/", "%"}};
        if (level == std::size(kLevels)) return Unary();
        NodePtr left = Binary(level + 1);
        while (left) {
            std::string_view found;
            // Rows shorter than four are filled with empty views, which Take would accept without
            // moving on; hence the check for empty.
            for (std::string_view op : kLevels[level]) {
                // "<=" is tried before "<", so that "<" never takes half of it.
                if (!op.empty() && Take(op)) {
                    found = op;
                    break;
                }
            }
            if (found.empty()) break;
            NodePtr right = Binary(level + 1);
            if (!right) return nullptr;
            // The result becomes the left side of the next round, so equal levels group to the
            // left: 9-3-2 is (9-3)-2 = 4.
            left = Make(Node::Op::Binary, left, right, nullptr, found);
        }
        return left;
    }

    NodePtr Unary() {
        if (++depth_ > 64) return nullptr;
        NodePtr result;
        Skip();
        if (Take("!")) {
            if (NodePtr inner = Unary()) result = Make(Node::Op::Not, inner);
        } else if (Take("(")) {
            NodePtr inner = Conditional();
            if (inner && Take(")")) result = inner;
        } else if (Take("n")) {
            result = Make(Node::Op::N);
        } else if (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) {
            auto node = std::make_shared<Node>();
            while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])))
                node->value = node->value * 10 + static_cast<std::uint64_t>(text_[at_++] - '0');
            result = node;
        }
        --depth_;
        return result;
    }
};

// The value after "name=" up to the next ";" in a header's Plural-Forms line.
std::optional<std::string_view> Field(std::string_view forms, std::string_view name) {
    for (std::size_t at = forms.find(name); at != std::string_view::npos; at = forms.find(name, at + 1)) {
        std::size_t value = at + name.size();
        while (value < forms.size() && forms[value] == ' ') ++value;
        // The name must be followed by "=". A search for "plural" first hits the middle of
        // "nplurals", sees the "s" and goes on to the real field.
        if (value >= forms.size() || forms[value] != '=') continue;
        std::size_t end = forms.find(';', value);
        return forms.substr(value + 1, end == std::string_view::npos ? std::string_view::npos : end - value - 1);
    }
    return std::nullopt;
}

}  // namespace

// One form and a tree that is the number 0, so each count maps to form 0.
PluralRule::PluralRule() : expression_(std::make_shared<Node>()) {}

PluralRule PluralRule::Germanic() {
    // The literal always parses, so the result can be dereferenced. A count of 1 gives form 0,
    // others form 1.
    return *FromHeader("nplurals=2; plural=(n != 1);");
}

std::optional<PluralRule> PluralRule::FromHeader(std::string_view header) {
    if (std::size_t line = header.find("Plural-Forms:"); line != std::string_view::npos) {
        // 13 is the length of "Plural-Forms:". The cut at the line's end keeps later header lines
        // out of the fields.
        header = header.substr(line + 13);
        header = header.substr(0, header.find('\n'));
    }
    std::optional<std::string_view> count = Field(header, "nplurals");
    std::optional<std::string_view> plural = Field(header, "plural");
    if (!count || !plural) return std::nullopt;
    int forms = 0;
    for (char c : *count) {
        if (c == ' ') continue;
        // Checking before the multiplication bounds the value at 1009, far from overflow. An empty
        // count stays 0 and is refused below.
        if (!std::isdigit(static_cast<unsigned char>(c)) || forms > 100) return std::nullopt;
        forms = forms * 10 + (c - '0');
    }
    NodePtr expression = Parser(*plural).Whole();
    if (forms < 1 || !expression) return std::nullopt;
    PluralRule rule;
    rule.forms_ = forms;
    rule.expression_ = std::move(expression);
    return rule;
}

int PluralRule::FormFor(std::uint64_t n) const {
    const std::uint64_t form = expression_->Evaluate(n);
    // Compared as unsigned 64-bit before the cast, so a huge result cannot narrow into a valid
    // index.
    return form < static_cast<std::uint64_t>(forms_) ? static_cast<int>(form) : 0;
}

}  // namespace lang
