#pragma once

#include <string>

namespace duvelin {

// The one seam every modal message of the program goes through. The program shows real message
// boxes; tests hand in an implementation that records the texts and answers the questions.
// Texts are UTF-8.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // A plain box with one OK button.
    virtual void Info(const std::string& text) = 0;
    // A box with the error symbol and one OK button.
    virtual void Error(const std::string& text) = 0;
    // A box with the error symbol and the buttons Yes and No; true for Yes.
    virtual bool Question(const std::string& text) = 0;
    // Something that went wrong without a box of its own (a file the portal did not take, for
    // instance). The windows show it in their logs; an unattended run also records it where the
    // person who set the run up will look.
    virtual void Note(const std::string& text) { (void)text; }
    // Something worth knowing that does not make the work fail (a driver's warning, such as a value
    // cut short). The windows show it in their logs; an unattended run also records it where the
    // person who set the run up will look, and still counts as a success.
    virtual void Warning(const std::string& text) { (void)text; }
};

} // namespace duvelin
