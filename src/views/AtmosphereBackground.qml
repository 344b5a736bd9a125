import QtQuick
import Velmora

// The window's ground: ink, a teal glow near the top-left corner, an ember
// glow at the bottom-right corner and the film grain over all of it, drawn
// as one picture per size.
Atmosphere {
}
