#pragma once

#include "serverreply.h"

#include <QByteArray>

#include <functional>

// Reads the datagrams a server sends as replies, one reply for each command. A server sends a
// command's output in as many datagrams as it needs, flushing a datagram once it would pass 1399
// bytes, in the middle of a line where that falls; some send one line a datagram and end with a
// datagram of the header alone. UDP carries no mark of which datagram answers which command, so a
// reply is taken to be complete at the first of:
//   - its "<n> users" line, the last line of `users` and `status`;
//   - the end datagram of servers that send one;
//   - a datagram that is a reply by itself (the challenge reply, the empty 7-byte answer);
//   - a command sent to the server, whose answer is a new reply;
//   - QuietGapMs without a further datagram (Finish is then called by the clock's owner).
// The text is passed on as it comes, each datagram's part at once, so a long reply shows while it
// arrives; the whole text of a complete reply is passed on once, for readers of whole lists.
class ReplyAssembler
{
public:
    static constexpr qint64 QuietGapMs = 250;
    // What a complete reply keeps of its text for a reader of whole replies; a longer one passes
    // on its beginning. A list of 32 long-named players is 3 KB; a flood that never pauses must
    // not grow memory without end.
    static constexpr qsizetype LongestWholeReply = 1024 * 1024;
    // What it keeps for a reader of the text as it comes, who needs the whole reply only to tell
    // a refusal by its words (at most 200 bytes of them, past blank lines).
    static constexpr qsizetype RefusalReplyBytes = 4096;

    // A complete reply is passed on with the first keptBytes bytes of its text.
    explicit ReplyAssembler(qsizetype keptBytes = LongestWholeReply) : m_keptBytes(keptBytes) {}

    struct Whole {
        QByteArray Text;
        bool Rejected = false; // a reject datagram was part of it
    };
    // Text of the reply being read; beginsReply for its first text.
    std::function<void(const QByteArray &text, bool beginsReply)> OnText;
    std::function<void(const Whole &reply)> OnComplete;

    // One datagram (split fragments already joined) of kind Output, Reject, EmptyAnswer or
    // EndOfOutput, arrived at nowMs on a monotonic clock.
    void Add(const ServerDatagram &datagram, qint64 nowMs);
    // Text that is a reply of its own but answers no command (the challenge reply): the reply
    // being read ends first, and no whole reply is passed on for it.
    void AddAlone(const QByteArray &text);
    // Ends the reply being read, if any, and passes it on whole.
    void Finish();
    // Drops the reply being read without passing it on.
    void Reset();

    bool IsReading() const { return m_reading; }
    // Milliseconds until the reply being read has been quiet for QuietGapMs (0 when it has).
    qint64 QuietInMs(qint64 nowMs) const;

private:
    void Begin(qint64 nowMs);
    void Pass(const QByteArray &text);
    void FollowLines(QByteArrayView text);
    bool EndsWithCountLine() const;

    qsizetype m_keptBytes;
    bool m_reading = false;
    bool m_textPassed = false;
    bool m_rejected = false;
    qint64 m_lastMs = 0;
    qsizetype m_length = 0; // of the text passed on
    QByteArray m_whole;
    // The reply's last whole line and the line after it, while short enough to be a count line.
    QByteArray m_lastLine;
    QByteArray m_openLine;
    bool m_lastLineLong = false;
    bool m_openLineLong = false;
    // The bytes of a UTF-8 character that a datagram cut in two, until the rest of it comes.
    QByteArray m_heldBytes;
};

// The last bytes of text when they begin a UTF-8 character that the text cuts short: up to three
// bytes, or none.
qsizetype CutCharacterLength(QByteArrayView text);
