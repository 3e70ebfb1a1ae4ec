/*
 * Encodes typed text for a server, or picks out the first character that cannot go and words the
 * refusal. EncodeForServer converts the whole text or returns no bytes and the character that
 * stopped it; EncodePassword adds the double quote rule for GoldSrc on top. CannotSendText must be
 * given the kind and encoding that led to the refusal, as its choice of message depends on both.
 */
#include "outgoingtext.h"

#include "ansi.h"

namespace {

// The character that begins at index: both halves of one outside the basic plane.
QString CharacterAt(const QString &text, qsizetype index)
{
    // The bound is tested before the next character is read, so a high half at the very end comes
    // back alone.
    const bool pair =
        text.at(index).isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate();
    return text.sliced(index, pair ? 2 : 1);
}

// Half of a character outside the basic plane, without its other half: no encoding carries it.
qsizetype FirstLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // Steps over the low half too, which the test below would otherwise take for a lone
            // one.
            ++i;
            continue;
        }
        if (ch.isSurrogate())
            return i;
    }
    return -1;
}

OutgoingText Refused(const QString &text, qsizetype index)
{
    return {{}, CharacterAt(text, index)};
}

} // namespace

ServerEncoding EncodingFor(ServerKind kind, bool sentUtf8)
{
    return kind == ServerKind::Source || sentUtf8 ? ServerEncoding::Utf8 : ServerEncoding::CodePage;
}

OutgoingText EncodeForServer(const QString &text, ServerEncoding encoding)
{
    if (encoding == ServerEncoding::CodePage) {
        if (const qsizetype outside = FirstOutsideCodePage(text); outside >= 0)
            return Refused(text, outside);
        return {ToAnsi(text), {}};
    }
    if (const qsizetype half = FirstLoneSurrogate(text); half >= 0)
        return Refused(text, half);
    return {text.toUtf8(), {}};
}

OutgoingText EncodePassword(const QString &password, ServerKind kind, ServerEncoding encoding)
{
    OutgoingText encoded = EncodeForServer(password, encoding);
    if (kind == ServerKind::GoldSrc) {
        // The first character that cannot go, whichever reason stops it.
        const qsizetype quote = password.indexOf(QLatin1Char('"'));
        // The search finds the place of the character already refused. For a"Ж in the code page
        // the quote at 1 comes before Ж at 2, so the quote is reported; for Ж" the quote at 1
        // comes after Ж at 0, so Ж stays.
        if (quote >= 0 && (encoded.Sendable() || quote < password.indexOf(encoded.Unsendable)))
            return Refused(password, quote);
    }
    return encoded;
}

// The character must not be empty: its first element is read without a test.
QString CharacterName(const QString &character)
{
    const char32_t codePoint =
        character.size() == 2 ? QChar::surrogateToUcs4(character.at(0), character.at(1)) : character.at(0).unicode();
    // At least four hex digits, with zeros in front: é gives U+00E9, while a character outside the
    // basic plane gives five or six.
    const QString code = QStringLiteral("U+%1").arg(static_cast<uint>(codePoint), 4, 16, QLatin1Char('0')).toUpper();
    const bool shows = character.size() == 2 || (!character.at(0).isSurrogate() && character.at(0).isPrint());
    return shows ? QStringLiteral("\"%1\" (%2)").arg(character, code) : code;
}

QString CannotSendText(TypedPart part, const OutgoingText &text, ServerKind kind, ServerEncoding encoding,
                       const QString &server)
{
    const QString whose = part == TypedPart::Command ? QStringLiteral("the command") : QStringLiteral("the password");
    if (part == TypedPart::Password && kind == ServerKind::GoldSrc && text.Unsendable == QLatin1String("\"")) {
        return QStringLiteral("the password holds a double quote (\"), which a GoldSrc server cannot "
                              "receive: the password goes between double quotes, and nothing in it is escaped.");
    }
    // Comes before the code page case, which would otherwise catch a lone half too and suggest
    // that UTF-8 could carry it.
    if (text.Unsendable.size() == 1 && text.Unsendable.at(0).isSurrogate()) {
        return QStringLiteral("%1 holds %2, half of a character without its other half, which no server "
                              "can receive.")
            .arg(whose, CharacterName(text.Unsendable));
    }
    if (encoding == ServerEncoding::CodePage) {
        return QStringLiteral("%1 holds the character %2, which %3 cannot receive: a GoldSrc server reads "
                              "what it is sent in the Windows-1252 code page until it has sent text in UTF-8 itself.")
            .arg(whose, CharacterName(text.Unsendable), server);
    }
    // One arg call fills all the markers together, so a percent sign and digit in the server's
    // name is not taken for a marker.
    return QStringLiteral("%1 holds the character %2, which %3 cannot receive.")
        .arg(whose, CharacterName(text.Unsendable), server);
}

QString TooLongText(qsizetype requestBytes)
{
    const qsizetype over = requestBytes - GoldSrcLongestRequest;
    // Each arg call fills the lowest marker still left, so these calls must keep the order of %1
    // to %4.
    return QStringLiteral("the command is too long for this server by %1 %2. A GoldSrc server drops, "
                          "unanswered, a request of more than %3 bytes; this one, with the challenge and the "
                          "password, would be %4.")
        .arg(over)
        .arg(over == 1 ? QStringLiteral("byte") : QStringLiteral("bytes"))
        .arg(GoldSrcLongestRequest)
        .arg(requestBytes);
}
