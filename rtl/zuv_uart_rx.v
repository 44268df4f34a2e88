// UART receiver, 8N1, LSB first, idle high.
//
// The line goes through a two-flop synchroniser. A sixteenth-of-a-bit tick comes from a
// fractional divider (accumulate 16*BAUD each clock, tick and subtract CLK_HZ when it reaches
// CLK_HZ), so the mean bit time is exact for any CLK_HZ and a single tick is at most one clock
// early or late. The divider restarts on the falling edge of the start bit. Each bit is decided
// by a majority of three samples on ticks 7, 8 and 9 of its sixteen (the middle of the bit):
// the start bit is checked there and a high start bit is taken as a glitch (back to idle); a
// low stop bit drops the byte and counts a framing error, and the receiver then waits until
// the line is seen high before it takes a new start bit. Decisions are made at 9.5 bits, so
// the next start bit is found even when the sender runs a few percent fast.
//
// Outputs are registered: byte_valid is a one-clock pulse with byte_data; the two counters
// wrap at 32 bits.
module zuv_uart_rx #(
    parameter integer CLK_HZ = 12288000,
    parameter integer BAUD   = 115200
) (
    input  wire        clk,
    input  wire        rst,
    input  wire        rx,
    output reg         byte_valid,
    output reg  [7:0]  byte_data,
    output reg  [31:0] bytes_received,
    output reg  [31:0] framing_errors
);
    localparam [31:0] STEP = 16 * BAUD;
    localparam [31:0] WRAP = CLK_HZ;

    localparam [1:0] S_IDLE = 2'd0, S_BITS = 2'd1, S_WAIT_HIGH = 2'd2;

    reg        sync1, sync2;
    reg [31:0] phase;
    reg [1:0]  state;
    reg [3:0]  sub;     // ticks within the bit, 0..15
    reg [3:0]  bitn;    // 0 start, 1..8 data, 9 stop
    reg [1:0]  window;  // the two previous tick samples
    reg [7:0]  shift;

    wire       tick = (phase + STEP) >= WRAP;
    wire [2:0] votes = {window, sync2};
    wire       level = (votes[0] & votes[1]) | (votes[0] & votes[2]) | (votes[1] & votes[2]);
    wire [3:0] sub_next = sub + 4'd1;
    wire       decide = tick && sub_next == 4'd9;

    always @(posedge clk) begin
        byte_valid <= 1'b0;
        if (rst) begin
            sync1 <= 1'b1;
            sync2 <= 1'b1;
            phase <= 32'd0;
            state <= S_IDLE;
            sub <= 4'd0;
            bitn <= 4'd0;
            window <= 2'b11;
            shift <= 8'd0;
            byte_data <= 8'd0;
            bytes_received <= 32'd0;
            framing_errors <= 32'd0;
        end else begin
            sync1 <= rx;
            sync2 <= sync1;
            case (state)
            S_IDLE: begin
                phase <= 32'd0;
                sub <= 4'd0;
                bitn <= 4'd0;
                window <= 2'b00;
                if (!sync2)
                    state <= S_BITS;
            end
            S_BITS: begin
                phase <= tick ? phase + STEP - WRAP : phase + STEP;
                if (tick) begin
                    sub <= sub_next;
                    window <= {window[0], sync2};
                end
                if (decide) begin
                    bitn <= bitn + 4'd1;
                    if (bitn == 4'd0) begin
                        if (level)
                            state <= S_IDLE;
                    end else if (bitn != 4'd9) begin
                        shift <= {level, shift[7:1]};
                    end else if (level) begin
                        byte_valid <= 1'b1;
                        byte_data <= shift;
                        bytes_received <= bytes_received + 32'd1;
                        state <= S_IDLE;
                    end else begin
                        framing_errors <= framing_errors + 32'd1;
                        state <= S_WAIT_HIGH;
                    end
                end
            end
            default: begin
                if (sync2)
                    state <= S_IDLE;
            end
            endcase
        end
    end
endmodule
