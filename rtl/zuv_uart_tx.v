// UART transmitter, 8N1, LSB first, idle high.
//
// The bit time comes from the same fractional divider as the receiver's (accumulate BAUD each
// clock, a bit ends and CLK_HZ is subtracted when it reaches CLK_HZ), so the mean bit time is
// exact for any CLK_HZ and a single bit is at most one clock long or short. The divider starts
// afresh with each start bit.
//
// start with data is taken while ready is high (ready falls on the next clock); the line then
// carries the start bit, the eight data bits and the stop bit, and ready rises again at the end
// of the stop bit, so bytes handed over as soon as ready rises go out back to back.
module zuv_uart_tx #(
    parameter integer CLK_HZ = 12288000,
    parameter integer BAUD   = 115200
) (
    input  wire       clk,
    input  wire       rst,
    input  wire       start,
    input  wire [7:0] data,
    output wire       ready,
    output reg        tx
);
    localparam [23:0] STEP = BAUD[23:0];
    localparam [23:0] WRAP = CLK_HZ[23:0];

    reg [23:0] phase;   // CLK_HZ below 2^24
    reg [8:0]  shift;   // data bits then the stop bit, sent from bit 0
    reg [3:0]  left;    // bits still to send after the one on the line; 0 and idle when !busy
    reg        busy;

    wire bit_end = (phase + STEP) >= WRAP;

    assign ready = !busy;

    always @(posedge clk) begin
        if (rst) begin
            phase <= 24'd0;
            shift <= 9'h1FF;
            left <= 4'd0;
            busy <= 1'b0;
            tx <= 1'b1;
        end else if (!busy) begin
            tx <= 1'b1;
            if (start) begin
                busy <= 1'b1;
                tx <= 1'b0;
                shift <= {1'b1, data};
                left <= 4'd9;
                phase <= 24'd0;
            end
        end else begin
            phase <= bit_end ? phase + STEP - WRAP : phase + STEP;
            if (bit_end) begin
                if (left == 4'd0) begin
                    busy <= 1'b0;
                    tx <= 1'b1;
                end else begin
                    tx <= shift[0];
                    shift <= {1'b1, shift[8:1]};
                    left <= left - 4'd1;
                end
            end
        end
    end
endmodule
