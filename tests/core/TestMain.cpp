#include "TestMain.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return duvelin::TestExitStatus(RUN_ALL_TESTS());
}
