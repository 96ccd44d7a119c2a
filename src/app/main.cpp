#include "app/TavroApplication.h"

int main(int argc, char** argv)
{
    auto application = tavro::TavroApplication::create();
    return application->run(argc, argv);
}
