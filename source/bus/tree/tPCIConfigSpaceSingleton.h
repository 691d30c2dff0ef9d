#pragma once

/// Exists while PCI configuration space may be read: from the device tree's construction to its end.
class tPCIConfigSpaceSingleton {
public:
   static tPCIConfigSpaceSingleton* _theSingletonObject;
};
