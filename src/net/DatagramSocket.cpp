#include "net/DatagramSocket.h"

#include "core/ProgramDir.h"
#include "core/SharedLibrary.h"

std::unique_ptr<DatagramSocket> MakeDatagramSocket(std::string& error)
{
    // Opened once and never closed: a socket's code lives in the module.
    static SharedLibrary module(ProgramDir() + DatagramSocketModuleFile);
    static CreateDatagramSocketFunction create = nullptr;
    if (!create && !module.Resolve(CreateDatagramSocketSymbol, create)) {
        error = module.Error();
        return nullptr;
    }
    return std::unique_ptr<DatagramSocket>(create());
}
