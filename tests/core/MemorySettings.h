#pragma once

#include "common/Settings.h"

#include <functional>
#include <map>
#include <string>

namespace duvelin {

// Settings held in memory, for core tests that only need a value or two. Names compare exactly.
class MemorySettings : public SettingsBackend {
public:
    using Values = std::map<std::string, StoredValue, std::less<>>;

    std::unique_ptr<SettingsKey> OpenKey(RootKey, std::string_view path, Access) override {
        auto found = keys.find(path);
        return found == keys.end() ? nullptr : std::make_unique<Key>(*this, found->second);
    }
    Result<std::unique_ptr<SettingsKey>> CreateKey(RootKey, std::string_view path, Access) override {
        return std::unique_ptr<SettingsKey>(std::make_unique<Key>(*this, keys[std::string(path)]));
    }

    std::map<std::string, Values, std::less<>> keys;
    // Told the name of every value read, so a test sees when a reading happens.
    std::function<void(std::string_view name)> onQuery;

private:
    class Key : public SettingsKey {
    public:
        Key(MemorySettings& owner, Values& values) : owner_(owner), values_(values) {}
        std::optional<StoredValue> QueryValue(std::string_view name) override {
            if (owner_.onQuery)
                owner_.onQuery(name);
            auto found = values_.find(name);
            return found == values_.end() ? std::nullopt : std::optional<StoredValue>(found->second);
        }
        void SetValue(std::string_view name, const StoredValue& value) override {
            values_[std::string(name)] = value;
        }

    private:
        MemorySettings& owner_;
        Values& values_;
    };
};

} // namespace duvelin
