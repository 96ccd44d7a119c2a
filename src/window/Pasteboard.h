// Where copied links go. The window layer draws nothing and knows no display:
// the views hand in the display's clipboard, tests a recording one.
#pragma once

namespace tavro {

class Url;

class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // Replaces what the pasteboard holds with the link, offered both as an
    // address list and as plain text, so that pasting works in a text field
    // as well as in a program that takes links.
    virtual void writeLink(const Url&) = 0;
};

} // namespace tavro
