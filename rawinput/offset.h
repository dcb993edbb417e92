// The offset correction that follows a successful decode.
#pragma once

namespace orvik {

// Subtracts the mean of row 2 (x = 1..2375) from every site with x >= 1 and
// y >= 1, in u16 arithmetic; a result above 1024 becomes 0.
void offsetcorrect();

}  // namespace orvik
