#include "FakeOutlook.h"

#include "common/Error.h"

#include <algorithm>

namespace duvelin {

namespace {

[[noreturn]] void Unknown(const std::string& member) {
    throw Error("EOleError", "Methode '" + member + "' wird vom Automatisierungsobjekt nicht unterstützt");
}

std::string ArgumentText(const AutoValue& value) {
    switch (value.Kind()) {
    case AutoKind::String:
        return "\"" + value.Text() + "\"";
    case AutoKind::Int32:
        return std::to_string(value.SignedValue());
    default:
        return "<" + value.TypeName() + ">";
    }
}

} // namespace

// One reference into the model; counts itself as live until released.
class FakeHandle : public AutoObject::Impl {
public:
    FakeHandle(FakeOutlook& model, FakeOutlook::Node node, int index)
        : model_(model), node_(node), index_(index) {
        ++model_.liveReferences;
    }
    ~FakeHandle() override {
        --model_.liveReferences;
        if (node_ == FakeOutlook::Node::Application)
            model_.calls.push_back("Application released");
    }

    AutoValue Call(std::string_view name, const std::vector<AutoValue>& args) override {
        const std::string member(name);
        std::string call = NodeName() + "." + member;
        if (!args.empty()) {
            call += "(";
            for (std::size_t i = 0; i < args.size(); ++i)
                call += (i ? ", " : "") + ArgumentText(args[i]);
            call += ")";
        }
        model_.calls.push_back(call);
        if (model_.onCall)
            model_.onCall(call);
        return model_.Answer(node_, index_, member, args);
    }

private:
    std::string NodeName() const {
        switch (node_) {
        case FakeOutlook::Node::Application:
            return "Application";
        case FakeOutlook::Node::NameSpace:
            return "NameSpace";
        case FakeOutlook::Node::Folder:
            return "Folder";
        case FakeOutlook::Node::Items:
            return "Items";
        case FakeOutlook::Node::Item:
            return "Item" + std::to_string(index_);
        case FakeOutlook::Node::Members:
            return "Members" + std::to_string(index_);
        case FakeOutlook::Node::MemberItems:
            return "MemberItems" + std::to_string(index_);
        }
        return "?";
    }

    FakeOutlook& model_;
    FakeOutlook::Node node_;
    int index_;
};

AutomationFactory FakeOutlook::Factory() {
    return [this](const std::string& progId) {
        calls.push_back("Create(" + progId + ")");
        if (creationError)
            throw Error("EOleSysError", *creationError);
        if (progId != "Outlook.Application")
            throw Error("EOleSysError", "Ungültige Klassenzeichenfolge");
        return Handle(Node::Application).Object();
    };
}

std::vector<std::string> FakeOutlook::CallsStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& call : calls)
        if (call.rfind(prefix, 0) == 0)
            found.push_back(call);
    return found;
}

AutoValue FakeOutlook::Handle(Node node, int index) {
    return AutoValue(AutoObject(std::make_shared<FakeHandle>(*this, node, index)));
}

AutoValue FakeOutlook::Answer(Node node, int index, const std::string& member,
                              const std::vector<AutoValue>& args) {
    switch (node) {
    case Node::Application:
        if (member == "GetNameSpace" && args.size() == 1 && args[0].Kind() == AutoKind::String &&
            args[0].Text() == "MAPI")
            return Handle(Node::NameSpace);
        break;
    case Node::NameSpace:
        if (member == "PickFolder" && args.empty())
            return pickedFolder ? *pickedFolder : Handle(Node::Folder);
        break;
    case Node::Folder:
        if (member == "AddressBookName" && args.empty() && folderName)
            return *folderName;
        if (member == "Items" && args.empty())
            return Handle(Node::Items);
        break;
    case Node::Items:
        if (member == "Count" && args.empty()) {
            if (counts.empty())
                return AutoValue(static_cast<std::int32_t>(items.size()));
            return counts[std::min(countCalls++, counts.size() - 1)];
        }
        if (member == "Item" && args.size() == 1 && args[0].Kind() == AutoKind::Int32) {
            const auto i = args[0].SignedValue();
            if (i < 1 || i > static_cast<std::int64_t>(items.size()))
                throw Error("EOleException", "Array-Index außerhalb des Bereichs.");
            return Handle(Node::Item, static_cast<int>(i));
        }
        break;
    case Node::Item: {
        const Item& item = items.at(static_cast<std::size_t>(index - 1));
        if (member == "Members" && args.empty() && item.memberCount)
            return Handle(Node::Members, index);
        if (auto found = item.properties.find(member); found != item.properties.end() && args.empty())
            return found->second;
        break;
    }
    case Node::Members:
        if (member == "Items" && args.empty())
            return Handle(Node::MemberItems, index);
        break;
    case Node::MemberItems:
        if (member == "Count" && args.empty())
            return *items.at(static_cast<std::size_t>(index - 1)).memberCount;
        break;
    }
    Unknown(member);
}

} // namespace duvelin
