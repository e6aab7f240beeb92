#pragma once

#include "readers/Automation.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace duvelin {

// An in-memory stand-in for Outlook's object model: the application, its MAPI namespace, the folder
// that PickFolder gives, the folder's items, and contacts and distribution lists with the property
// values a test chooses. Every call is recorded as "<object>.<member>" with its arguments, for example
// "Application.GetNameSpace(\"MAPI\")", "Items.Item(2)" or "Item2.FirstName"; the release of the
// application's last reference is recorded as "Application released".
class FakeOutlook {
public:
    struct Item {
        // Property values; a property missing here fails when it is read, as one the item does not
        // have. A distribution list answers "DLName".
        std::map<std::string, AutoValue> properties;
        // "Members" gives an object whose "Items" has this "Count"; without it "Members" fails.
        std::optional<AutoValue> memberCount;
    };

    // What PickFolder gives; the folder itself when unset. An Empty value stands for a folder dialog
    // closed without a choice.
    std::optional<AutoValue> pickedFolder;
    // The folder's "AddressBookName"; fails when unset.
    std::optional<AutoValue> folderName = AutoValue("Kontakte");
    std::vector<Item> items;
    // Successive answers of the items' "Count", the last one repeated; the number of items when empty.
    std::vector<AutoValue> counts;
    // Creating the application fails with this error text when it is set.
    std::optional<std::string> creationError;

    // Runs after each call has been recorded, with its record; a test presses buttons here.
    std::function<void(const std::string& call)> onCall;

    std::vector<std::string> calls;
    std::size_t countCalls = 0;
    // References handed out and not yet released.
    int liveReferences = 0;

    // The factory that the reader is given in place of the platform's.
    AutomationFactory Factory();

    // The calls whose record starts with `prefix`.
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const;

    // A contact with the given property values.
    static Item Contact(std::map<std::string, AutoValue> properties) { return {std::move(properties), {}}; }

private:
    friend class FakeHandle;
    enum class Node { Application, NameSpace, Folder, Items, Item, Members, MemberItems };

    AutoValue Handle(Node node, int index = 0);
    AutoValue Answer(Node node, int index, const std::string& member, const std::vector<AutoValue>& args);
};

} // namespace duvelin
