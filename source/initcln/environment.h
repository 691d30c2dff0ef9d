// What start-up needs of the operating system.
#pragma once

extern char const* const gInitClnEnvironmentString;

[[noreturn]] void abortStartUp();
