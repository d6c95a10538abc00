#pragma once

#include <string>

// A library opened at run time, for those the program maps only when first needed. Never
// closed: what its functions hand out may live until the program ends.
class SharedLibrary
{
public:
    explicit SharedLibrary(std::string name);

    // Looks symbol up into function. False when the library did not open or lacks it; the
    // reason is then in Error().
    template <typename Function> bool Resolve(const char* symbol, Function& function)
    {
        function = reinterpret_cast<Function>(Find(symbol));
        return function != nullptr;
    }
    const std::string& Error() const { return m_error; }

private:
    void* Find(const char* symbol);

    std::string m_name;
    void* m_handle = nullptr;
    std::string m_error;
};
