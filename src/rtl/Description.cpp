/*
 * Turns description text into a tree by recursive descent with one token of lookahead. Lexer cuts
 * the text into tokens and counts lines; Parser holds the next unused token in current_, and its
 * methods for objects, properties and values start on the first token of their construct and leave
 * current_ on the token after it. Objects nest through object(), collections through value() and
 * property(). The first error throws EReadError, so a caller gets a whole tree or none.
 */
#include "rtl/Description.h"

#include "rtl/Exception.h"

#include <QStringList>

namespace {

struct Token {
    enum class Type { Name, Integer, Float, String, Symbol, End };
    Type type = Type::End;
    QString text;  // Name: the (possibly dotted) name; String: the decoded text; Symbol: the char
    int line = 0;
};

class Lexer {
public:
    explicit Lexer(const QString& text) : text_(text) {}

    Token next()
    {
        skipBlanks();
        Token token;
        token.line = line_;
        if (pos_ >= text_.size()) {
            // A missing end is reported where the text stops, not on the blank lines after it.
            token.line = lastLine_;
            return token;
        }
        lastLine_ = line_;
        const QChar c = text_.at(pos_);
        if (isNameStart(c)) {
            token.type = Token::Type::Name;
            const qsizetype start = pos_;
            // Dots are taken in, so DataModul1.DataSource1 is one token; plainName() refuses such
            // names where only a simple one will do.
            while (pos_ < text_.size() && (isNameChar(text_.at(pos_)) || text_.at(pos_) == QLatin1Char('.')))
                ++pos_;
            token.text = text_.mid(start, pos_ - start);
            return token;
        }
        // A sign starts a number only with a digit right after it; the + that joins strings is
        // followed by a blank or a quote and so becomes a symbol.
        if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('+')) && pos_ + 1 < text_.size()
                            && text_.at(pos_ + 1).isDigit()))
            return number(token);
        if (c == QLatin1Char('\'') || c == QLatin1Char('#'))
            return string(token);
        token.type = Token::Type::Symbol;
        // A character outside the basic plane is two UTF-16 units: both, so that a message
        // naming it shows the character and not half of it.
        const qsizetype length = c.isHighSurrogate() && pos_ + 1 < text_.size() && text_.at(pos_ + 1).isLowSurrogate() ? 2 : 1;
        token.text = text_.mid(pos_, length);
        pos_ += length;
        return token;
    }

private:
    static bool isNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
    static bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

    void skipBlanks()
    {
        while (pos_ < text_.size()) {
            const QChar c = text_.at(pos_);
            // Lines are counted only here: no token takes in a line break, and string() stops at
            // one with an error.
            if (c == QLatin1Char('\n'))
                ++line_;
            if (!c.isSpace())
                break;
            ++pos_;
        }
    }

    Token number(Token& token)
    {
        const qsizetype start = pos_;
        ++pos_;
        bool isFloat = false;
        while (pos_ < text_.size()) {
            const QChar c = text_.at(pos_);
            // After a point or an e, signs belong to the number, so 1.5e-3 is one token, while 1-2
            // gives 1 and then -2.
            if (c == QLatin1Char('.') || c == QLatin1Char('e') || c == QLatin1Char('E'))
                isFloat = true;
            else if (!c.isDigit() && !(isFloat && (c == QLatin1Char('-') || c == QLatin1Char('+'))))
                break;
            ++pos_;
        }
        token.text = text_.mid(start, pos_ - start);
        token.type = isFloat ? Token::Type::Float : Token::Type::Integer;
        return token;
    }

    // One string token: quoted parts and #nn character codes written next to each other.
    Token string(Token& token)
    {
        token.type = Token::Type::String;
        while (pos_ < text_.size()) {
            const QChar c = text_.at(pos_);
            if (c == QLatin1Char('\'')) {
                ++pos_;
                for (;;) {
                    if (pos_ >= text_.size() || text_.at(pos_) == QLatin1Char('\n'))
                        throw EReadError(QStringLiteral("Line %1: Unterminated string").arg(line_));
                    const QChar s = text_.at(pos_++);
                    if (s == QLatin1Char('\'')) {
                        // Two quotes stand for one: 'It''s' gives It's. A single quote ends this
                        // part only, and the outer loop looks for another part.
                        if (pos_ < text_.size() && text_.at(pos_) == QLatin1Char('\'')) {
                            token.text += s;
                            ++pos_;
                            continue;
                        }
                        break;
                    }
                    token.text += s;
                }
            } else if (c == QLatin1Char('#')) {
                ++pos_;
                const qsizetype start = pos_;
                while (pos_ < text_.size() && text_.at(pos_).isDigit())
                    ++pos_;
                bool ok = false;
                // No digits after # leave an empty text, which toUInt() refuses like an
                // overflowing one.
                const uint code = text_.mid(start, pos_ - start).toUInt(&ok);
                if (!ok || code > 0xFFFF)
                    throw EReadError(QStringLiteral("Line %1: Invalid character code").arg(line_));
                // Each code is one UTF-16 unit, so a character beyond 0xFFFF is written as two
                // codes: #55357#56832 gives U+1F600.
                token.text += QChar(char16_t(code));
            } else {
                break;
            }
        }
        return token;
    }

    // A reference, not a copy: the text must outlive the lexer, as it does in readDescription().
    const QString& text_;
    qsizetype pos_ = 0;
    int line_ = 1;
    int lastLine_ = 1;
};

class Parser {
public:
    explicit Parser(const QString& text) : lexer_(text) { advance(); }

    DescriptionObject document()
    {
        DescriptionObject root = object();
        if (current_.type != Token::Type::End)
            fail(QStringLiteral("Unexpected text after the end of the description"));
        return root;
    }

private:
    // Names the line of current_, so a check must call it before advancing past the token it
    // complains of. As it never returns, value() can end with it and no return statement.
    [[noreturn]] void fail(const QString& what) const
    {
        throw EReadError(QStringLiteral("Line %1: %2").arg(current_.line).arg(what));
    }

    void advance() { current_ = lexer_.next(); }

    // Keywords are ordinary names that count only where the grammar asks for them; a quoted 'end'
    // is a String token and never matches.
    bool isKeyword(const char* word) const
    {
        return current_.type == Token::Type::Name && current_.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    // An object begins with "object", "inherited" or "inline".
    bool isObjectStart() const { return isKeyword("object") || isKeyword("inherited") || isKeyword("inline"); }

    bool isSymbol(char c) const { return current_.type == Token::Type::Symbol && current_.text == QLatin1Char(c); }

    void expectSymbol(char c)
    {
        if (!isSymbol(c))
            fail(QStringLiteral("'%1' expected but %2 found").arg(QLatin1Char(c)).arg(describe()));
        advance();
    }

    QString describe() const
    {
        switch (current_.type) {
        case Token::Type::End: return QStringLiteral("end of text");
        case Token::Type::String: return QStringLiteral("a string");
        default: return QStringLiteral("'%1'").arg(current_.text);
        }
    }

    QString plainName(const char* what)
    {
        if (current_.type != Token::Type::Name || current_.text.contains(QLatin1Char('.')))
            fail(QStringLiteral("%1 expected but %2 found").arg(QLatin1String(what), describe()));
        QString name = current_.text;
        advance();
        return name;
    }

    // Objects and collections nest by recursion: a text nested deeper than any module needs is
    // refused before it could exhaust the stack (of the reader, or of the applier after it).
    static constexpr int maxNesting = 100;

    // Counts one level for as long as it lives, also when an error unwinds the stack. Objects and
    // collections share the count: with 100 open, the next is refused, and since the constructor
    // throws before the increment, no destructor runs to take it back.
    class Nesting {
    public:
        explicit Nesting(Parser& parser) : parser_(parser)
        {
            if (parser_.nesting_ == maxNesting)
                parser_.fail(QStringLiteral("Nested more than %1 levels deep").arg(maxNesting));
            ++parser_.nesting_;
        }
        ~Nesting() { --parser_.nesting_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        Parser& parser_;
    };

    // Reads one object up to and including its end. Properties and children go to separate lists,
    // each in text order, so how the two were mixed is not kept. The keyword tests come before
    // property(), which would otherwise take end or object for a property name.
    DescriptionObject object()
    {
        if (!isObjectStart())
            fail(QStringLiteral("'object' expected but %1 found").arg(describe()));
        const Nesting nesting(*this);
        DescriptionObject obj;
        obj.line = current_.line;
        advance();
        obj.name = plainName("Component name");
        expectSymbol(':');
        obj.className = plainName("Class name");
        for (;;) {
            if (isKeyword("end")) {
                advance();
                return obj;
            }
            if (isObjectStart()) {
                obj.children.push_back(object());
                continue;
            }
            if (current_.type == Token::Type::End)
                fail(QStringLiteral("'end' expected for %1 (line %2) but end of text found").arg(obj.name).arg(obj.line));
            obj.properties.push_back(property());
        }
    }

    DescriptionProperty property()
    {
        if (current_.type != Token::Type::Name)
            fail(QStringLiteral("Property name expected but %1 found").arg(describe()));
        DescriptionProperty prop;
        prop.line = current_.line;
        prop.name = current_.text.toLatin1();
        advance();
        expectSymbol('=');
        prop.value = value();
        return prop;
    }

    // Picks the kind of the value from its first token; a case that breaks out of the switch ends
    // in the error below it.
    DescriptionValue value()
    {
        DescriptionValue v;
        switch (current_.type) {
        case Token::Type::Integer:
        case Token::Type::Float: {
            const bool integer = current_.type == Token::Type::Integer;
            bool ok = false;
            v.kind = integer ? DescriptionValue::Kind::Integer : DescriptionValue::Kind::Float;
            v.value = integer ? QVariant(current_.text.toLongLong(&ok)) : QVariant(current_.text.toDouble(&ok));
            // Integers must fit 64 bits: 9223372036854775808 is one too large, so toLongLong()
            // clears ok.
            if (!ok)
                fail(QString::fromLatin1(integer ? "Invalid integer %1" : "Invalid number %1").arg(current_.text));
            advance();
            return v;
        }
        case Token::Type::String:
            v.kind = DescriptionValue::Kind::String;
            v.value = joinedString();
            return v;
        case Token::Type::Name:
            // These words cannot be values: in Caption = end the value is missing, and taking end
            // for it would use up the word that closes the object.
            if (isKeyword("end") || isKeyword("object") || isKeyword("item"))
                break;
            if (isKeyword("True") || isKeyword("False")) {
                v.kind = DescriptionValue::Kind::Boolean;
                v.value = isKeyword("True");
            } else {
                v.kind = DescriptionValue::Kind::Identifier;
                v.value = current_.text;
            }
            advance();
            return v;
        case Token::Type::Symbol:
            if (isSymbol('['))
                return set();
            if (isSymbol('('))
                return stringList();
            if (isSymbol('<'))
                return collection();
            break;
        case Token::Type::End:
            break;
        }
        fail(QStringLiteral("Property value expected but %1 found").arg(describe()));
    }

    // 'abc' + #13#10 + 'def': the parts of one long string, possibly over several lines.
    QString joinedString()
    {
        QString text = current_.text;
        advance();
        while (isSymbol('+')) {
            advance();
            if (current_.type != Token::Type::String)
                fail(QStringLiteral("String expected after '+' but %1 found").arg(describe()));
            text += current_.text;
            advance();
        }
        return text;
    }

    // Starts on the opening bracket. [] gives an empty list, while [a, ] fails because a comma
    // must be followed by a name.
    DescriptionValue set()
    {
        advance();
        QStringList items;
        if (!isSymbol(']')) {
            for (;;) {
                items << plainName("Set element");
                if (isSymbol(']'))
                    break;
                expectSymbol(',');
            }
        }
        advance();
        return {DescriptionValue::Kind::Set, items};
    }

    // Each item is a joined string: 'a' 'b' gives two items, 'a' + 'b' one. The end of the text is
    // no String, so an unclosed list fails instead of looping.
    DescriptionValue stringList()
    {
        advance();
        QStringList items;
        while (!isSymbol(')')) {
            if (current_.type != Token::Type::String)
                fail(QStringLiteral("String expected but %1 found").arg(describe()));
            items << joinedString();
        }
        advance();
        return {DescriptionValue::Kind::StringList, items};
    }

    // Makes one map per item, keyed by property name as spelled, so a repeated name keeps its last
    // value. The kind and line of each value are dropped, so an identifier and a quoted string
    // look the same afterwards.
    DescriptionValue collection()
    {
        const Nesting nesting(*this);
        advance();
        QVariantList items;
        while (!isSymbol('>')) {
            if (!isKeyword("item"))
                fail(QStringLiteral("'item' expected but %1 found").arg(describe()));
            advance();
            QVariantMap item;
            while (!isKeyword("end")) {
                if (current_.type == Token::Type::End)
                    fail(QStringLiteral("'end' expected but end of text found"));
                const DescriptionProperty prop = property();
                item.insert(QString::fromLatin1(prop.name), prop.value.value);
            }
            advance();
            items << item;
        }
        advance();
        return {DescriptionValue::Kind::Collection, items};
    }

    Lexer lexer_;
    Token current_;
    int nesting_ = 0;
};

} // namespace

// Empty text fails too, since the first token is then End where object() wants a keyword.
DescriptionObject readDescription(const QString& text)
{
    return Parser(text).document();
}
