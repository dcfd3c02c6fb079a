// A folder that is in no layer: the layer check rejects it until the order names it.
#pragma once
