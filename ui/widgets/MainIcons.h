#pragma once
// The client's small pictures, drawn at run time in one flat style: presence
// states, the UDP indicator of the status bar, the tab and overview glyphs and the
// tool-bar buttons. Nothing here is branding: the branding archive's pictures (logo,
// program icon, page corners) come from resdata.zlr.

#include <QIcon>
#include <QPixmap>

enum class TGlyph {
    Overview,
    Contacts,
    Phonebook,
    News,
    Dialpad,
    FileTransfers,
    Phone,
    Login,
    MissedCall,
    Users,
    Pending,
    VoiceMail,
    Prepaid,
    Search,
    AddUser,
    PhoneLog,
    UdpUnreachable,
    UdpReachable,
    // The chat window's own commands.
    Block,
    Close,
    Topic,
    Profile,
    HangUp,
    // A row of the phonebook list.
    PhonebookEntry,
    Padlock,
    // A text message: the SMS dialog's header.
    Sms,
};

// A presence picture: 0 offline .. 4 on the phone.
QPixmap StatusPixmap(int status, int size);
QIcon StatusIcon(int status);
// A picture of the contact tree: 0..4 the presence states, 5 blocked, 6 a collapsed and
// 7 an expanded group; a null pixmap for any other index.
QPixmap ContactPicturePixmap(int index, int size);
QIcon ContactPictureIcon(int index);
QPixmap GlyphPixmap(TGlyph glyph, int size);
QIcon GlyphIcon(TGlyph glyph);
