import QtQuick
import QtTest
import Pos.Ui

// The views' money singleton writes what the C++ side writes, with the same
// rounding (halves away from zero on the decimal amount), where JavaScript's
// toFixed would round the binary value (2.675 -> "2.67").
TestCase {
    name: "Money"

    function test_texts_data() {
        return [
            { tag: "2.675", value: 2.675, amount: "2.68" },
            { tag: "0.005", value: 0.005, amount: "0.01" },
            { tag: "-2.675", value: -2.675, amount: "-2.68" },
            { tag: "1.005", value: 1.005, amount: "1.01" },
            { tag: "1234.565", value: 1234.565, amount: "1234.57" },
            { tag: "below the half", value: 2.6749, amount: "2.67" },
            { tag: "sum noise", value: 1.335 + 1.34, amount: "2.68" },
            { tag: "no grouping", value: 1250, amount: "1250.00" },
            { tag: "no minus zero", value: -0.004, amount: "0.00" },
            { tag: "text from a map", value: "2.675", amount: "2.68" },
            { tag: "undefined", value: undefined, amount: "0.00" },
            { tag: "null", value: null, amount: "0.00" },
            { tag: "not a number", value: "abc", amount: "0.00" }
        ]
    }
    function test_texts(data) {
        compare(Money.amount(data.value), data.amount)
        compare(Money.text(data.value), "S/ " + data.amount)
        compare(Money.chipText(data.value), "S/" + data.amount)
    }

    function test_round() {
        compare(Money.round(2.675), 2.68)
        compare(Money.round(-1.005), -1.01)
        compare(Money.round(0.1 + 0.2), 0.3)
    }
}
