// Test helper: writes numbered values into one settings file, to run in several processes at once.
// Usage: settings_writer <file> <prefix> <count>. Waits until its standard input ends, so that a test
// can start several writers together; exits 0 when every write succeeded.

#include "common/Error.h"
#include "common/FileSettingsBackend.h"

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: settings_writer <file> <prefix> <count>\n";
        return 2;
    }
    const std::string prefix = argv[2];
    const int count = std::stoi(argv[3]);
    while (std::fgetc(stdin) != EOF) {
    }
    try {
        duvelin::FileSettingsBackend backend(argv[1]);
        duvelin::SettingsStore store(backend);
        for (int i = 0; i < count; ++i) {
            std::string name = prefix + "-" + std::to_string(i);
            store.WriteText(name, "value of " + name);
            // Every tenth round also creates a key of its own through a read's write-back.
            if (i % 10 == 0)
                store.ReadSetting(duvelin::RootKey::CurrentUser, "\\Software\\orbanel\\" + name, "");
        }
    } catch (const duvelin::Error& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
