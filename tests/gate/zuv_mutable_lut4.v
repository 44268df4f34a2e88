// The iCE40 LUT4 of a netlist that scripts/mutate-netlist.sh runs: the same function as
// SB_LUT4 (O = LUT_INIT[{I3, I2, I1, I0}]), with one bit of one LUT flipped when the run asks
// for it: +mutant=ID selects the LUT by the number the script gave it, +mutant_bit=N the bit.
module zuv_mutable_lut4 #(
    parameter [15:0] LUT_INIT = 16'h0000,
    parameter integer ID = 0
) (
    output wire O,
    input  wire I0,
    input  wire I1,
    input  wire I2,
    input  wire I3
);
    integer mutant;
    integer mutant_bit;
    initial begin
        if (!$value$plusargs("mutant=%d", mutant))
            mutant = -1;
        if (!$value$plusargs("mutant_bit=%d", mutant_bit))
            mutant_bit = 0;
    end
    wire [15:0] init = mutant == ID ? LUT_INIT ^ (16'd1 << mutant_bit[3:0]) : LUT_INIT;
    assign O = init[{I3, I2, I1, I0}];
endmodule
