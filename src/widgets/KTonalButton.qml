import Kivora

// The tonal filled button: a KFilledButton on the secondary container colour.
KFilledButton {
    tonal: true
}
