#include "CVorixApp.h"

int main(int argc, char** argv)
{
    vorix::CVorixApp app(argc, argv);
    if (const int status = app.InitInstance())
        return status;
    return app.exec();
}
