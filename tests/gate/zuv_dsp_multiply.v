// The filter's multiply as zuv_biquad has it, alone: a signed 32-bit coefficient times a signed
// 24-bit sample into a 56-bit product, the operands registered on every clock and the product
// taken into a register with an enable, so that synth_ice40 -dsp maps it to the DSP blocks as it
// maps the filter's. The gate-level tests run it on vectors, since the proof of the filter's
// netlist does not reach this far.
module zuv_dsp_multiply (
    input  wire               clk,
    input  wire               take,
    input  wire signed [31:0] coefficient,
    input  wire signed [23:0] sample,
    output reg  signed [55:0] product
);
    reg signed [31:0] op_c;
    reg signed [23:0] op_s;
    always @(posedge clk) begin
        op_c <= coefficient;
        op_s <= sample;
        if (take)
            product <= op_c * op_s;
    end
endmodule
